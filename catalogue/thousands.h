// Decimal text with thousands separators, for every size and byte count
// that the program shows or writes.
#pragma once

#include <cstdint>
#include <string>

// `text` holds a string of decimal digits and has room for two more
// characters. Inserts "," before the last three digits (when there are more
// than three) and before the last six (when more than six), never more than
// two separators: 4294967295 becomes 4294,967,295. Returns `text`.
char* InsertThousands(char* text);

// The decimal text of `value` passed through InsertThousands.
std::string ThousandsText(std::uint32_t value);
// The same text appended to `out`, for writers of many lines.
void AppendThousands(std::string& out, std::uint32_t value);
