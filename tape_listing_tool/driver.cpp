// Keldorin's main routine.
#include "tape_listing_tool/driver.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "listing_format/listing_format.h"
#include "tape_listing_tool/options.h"
#include "tape_listing_tool/result_codes.h"
#include "tape_listing_tool/tape_runner.h"
#include "tape_listing_tool/tape_search_runner.h"

#ifndef KELDORIN_VERSION
#define KELDORIN_VERSION "0"
#endif

namespace keldorin {

// The banner goes to the error stream, then the options are parsed, and the volume loop writes to
// a second stream on handle 1 that already carries its own banner. Each step runs only while the
// code is still success, and a failure is reported at the end before it is returned. A failed
// listing write can add a message but does not replace an earlier failure.
void WriteBanner(std::FILE* stream) {
  for (int i = 0; i < listing::kBannerLineCount; ++i) {
    std::string_view line = listing::BannerText(i);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
  }
}

std::FILE* OpenListingStream() { return dos::OpenTextStreamOnDuplicate(1); }

int KeldorinMain(int argc, const char* const* argv) {
  // For a person at the prompt, the two words other programs take: on
  // standard output, exit 0. "/H" keeps its own ways.
  if (argc >= 2 && std::string_view(argv[1]) == "--help") {
    std::fwrite(kUsageText.data(), 1, kUsageText.size(), stdout);
    return std::fflush(stdout) == 0 ? kSuccess : kListingWriteFailed;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::printf("keldorin %s\n", KELDORIN_VERSION);
    return std::fflush(stdout) == 0 ? kSuccess : kListingWriteFailed;
  }
  std::string banner;
  for (int i = 0; i < listing::kBannerLineCount; ++i) {
    banner += listing::BannerText(i);
    banner += '\n';
  }
  dos::WriteError(banner);

  Options options;
  ResultCode code = ParseOptions(argc, argv, options);
  if (code == kSuccess) {
    std::FILE* listingStream = OpenListingStream();
    if (listingStream == nullptr) {
      code = kListingNotOpened;
    } else {
      // An interrupt, termination or hang-up ends tape.exe, then the run as
      // a user abort, with the scratch file removed.
      dos::CatchEndRequests();
      WriteBanner(listingStream);
      // A listing that cannot be written is known before any tape is read.
      RealTapeRunner runner;
      code = std::fflush(listingStream) == 0 ? RunVolumes(listingStream, options, runner)
                                              : kListingWriteFailed;
      bool writeFailed = std::fflush(listingStream) != 0 || std::ferror(listingStream);
      if (std::fclose(listingStream) != 0) writeFailed = true;
      if (writeFailed) {
        if (code == kSuccess) {
          code = kListingWriteFailed;
        } else if (code != kListingWriteFailed) {
          ReportResult(kListingWriteFailed);
        }
      }
    }
  }
  if (code != kSuccess) ReportResult(code);
  return code;
}

}  // namespace keldorin
