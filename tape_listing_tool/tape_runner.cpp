// The volume loop's outside world over the DOS services.
#include "tape_listing_tool/tape_runner.h"

namespace keldorin {
namespace {

// Each call passes straight to a DOS service, and the order matters: OpenScratch comes before
// RunTape, whose program inherits that output, and CloseScratch only after the stream has been
// read.
class ConsoleKeys final : public KeyInput {
 public:
  int ReadKey() override { return reader_.ReadKey(); }

 private:
  dos::KeyReader reader_;
};

}  // namespace

std::FILE* RealTapeRunner::OpenScratch() { return dos::ReopenStandardOutput(kScratchName); }

dos::ProgramStatus RealTapeRunner::RunTape(const std::string& command) {
  return dos::RunProgram(kTapeProgram, command.c_str());
}

void RealTapeRunner::CloseScratch(std::FILE* scratch) {
  // Closing first means the file is not deleted while this stream holds it.
  std::fclose(scratch);
  dos::DeleteFile(kScratchName);
}

void RealTapeRunner::Show(std::string_view text) { dos::WriteError(text); }

std::unique_ptr<KeyInput> RealTapeRunner::OpenKeys() { return std::make_unique<ConsoleKeys>(); }

}  // namespace keldorin
