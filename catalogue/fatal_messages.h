// The texts of the catalogue's limit and allocation messages (string-table
// ids 151 to 160), shared by the program's string table and the tests.
#pragma once

inline constexpr int kMsgTooManyTapes = 151;
inline constexpr int kMsgTapeTableOpen = 152;
inline constexpr int kMsgTapeTableResize = 153;
inline constexpr int kMsgTooManyVolumes = 154;
inline constexpr int kMsgVolumeTableOpen = 155;
inline constexpr int kMsgVolumeTableResize = 156;
inline constexpr int kMsgTooManyEntries = 157;
inline constexpr int kMsgEntryTableOpen = 158;
inline constexpr int kMsgStringBlock = 160;

// The text of message `id` (151 to 158, 160), or null for any other id.
const char* FatalMessageText(int id);
