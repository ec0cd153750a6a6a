// The search for copies against plain forms of its two parts, on generated
// catalogues whose levels jump and fall to 0: the candidates hold every file
// that has a twin, and the forward pass gives the walk back's paths.
#include "zendril_cli/duplicate_files.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/entry_packing.h"
#include "zendril_cli/search_request.h"
#include "zendril_cli/tests/test_files.h"

namespace cli_test {
namespace {

using zendril_cli::Copy;
using zendril_cli::VolumeEntries;

// The path of entry k as the walk back finds it.
std::string WalkBackPath(const DirFileRecord* entries, int k) {
  // Slot n - 1 of names holds the name at level n, and slots that no earlier entry fills keep "?".
  // With levels 1, 2, 4 and k on the last, the walk fills slots 1 and 0, giving \A\B\?\C. An entry
  // at level 0 still gets one slot, its own name, and no walk.
  DirFileFields f;
  UnpackEntry(entries[k], f);
  std::vector<std::string> names(static_cast<std::size_t>(std::max<int>(f.level, 1)), "?");
  names.back() = ShownName(f);
  for (int d = k - 1, wanted = f.level; d >= 0 && wanted > 1; --d) {
    UnpackEntry(entries[d], f);
    // An entry at level 0 cuts the chain: nothing before it can be a parent, so slots still open
    // stay "?".
    if (f.level == 0) break;
    // Only the nearest earlier entry of a lower level is taken. Lowering wanted in the index makes
    // its siblings further back fail the test.
    if (f.level < wanted) names[static_cast<std::size_t>((wanted = f.level) - 1)] = ShownName(f);
  }
  std::string path;
  for (const std::string& name : names) path += "\\" + name;
  return path;
}

class DuplicateFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    CatalogueGenerator gen(7);
    gen.AddTapes(4, 5, 400);
    for (int t = 0; t < tapeCount; ++t) {
      const VolumeRecord* records = tapeTable[t].volumes;
      for (int v = 0; v < tapeTable[t].volumeCount; ++v)
        if (records[v].entryCount > 0) volumes_.push_back({records[v].entries, records[v].entryCount});
    }
    // Copies: entries written again elsewhere, within a volume and across.
    for (int i = 0; i < 60; ++i) {
      const VolumeEntries& from = volumes_[static_cast<std::size_t>(i) % volumes_.size()];
      const VolumeEntries& to = volumes_[static_cast<std::size_t>(i * 7 + 3) % volumes_.size()];
      // The whole record is overwritten in the tape tables themselves, since volumes_ only points
      // into them. For i = 1, entry 5 % count of the second volume lands on entry 13 % count of
      // volume 10 % size.
      const_cast<DirFileRecord&>(to.entries[(i * 13) % to.count]) = from.entries[(i * 5) % from.count];
    }
  }
  void TearDown() override { DeleteAllTapes(); }
  std::vector<VolumeEntries> volumes_;
};

TEST_F(DuplicateFilesTest, PathsFromTheForwardPassAreTheWalkBacks) {
  for (const VolumeEntries& volume : volumes_) {
    std::vector<int> every;
    for (int k = 0; k < volume.count; ++k) every.push_back(k);
    const std::vector<std::string> paths = zendril_cli::EntryPaths(volume.entries, volume.count, every);
    ASSERT_EQ(paths.size(), every.size());
    for (int k = 0; k < volume.count; ++k) ASSERT_EQ(paths[k], WalkBackPath(volume.entries, k)) << "entry " << k;
    // A few, one of them twice.
    if (volume.count > 3) {
      // A repeated index must give its path again, not be merged with the first.
      const std::vector<int> some = {1, 1, volume.count - 1};
      EXPECT_EQ(zendril_cli::EntryPaths(volume.entries, volume.count, some),
                (std::vector<std::string>{paths[1], paths[1], paths.back()}));
    }
  }
}

TEST_F(DuplicateFilesTest, CandidatesHoldEveryFileWithATwin) {
  for (const std::uint64_t minSize : {std::uint64_t{0}, std::uint64_t{2000000}}) {
    SCOPED_TRACE(minSize);
    using Key = std::tuple<std::uint32_t, std::uint32_t, std::string>;
    std::map<Key, int> seen;
    std::vector<std::pair<Key, std::pair<std::uint32_t, int>>> files;
    for (std::size_t v = 0; v < volumes_.size(); ++v)
      for (int k = 0; k < volumes_[v].count; ++k) {
        const DirFileRecord& r = volumes_[v].entries[k];
        if ((r.stamp & 1u) != 0 || r.size < minSize) continue;
        const std::uint32_t stamp = r.stamp;
        // Stamps whose top four bits are 0 all count as equal. Otherwise bits 2 to 6 are ignored:
        // 0x10000082 and 0x100000FE both give 0x400003.
        const Key key{ValueOf(r.size), (stamp >> 28) != 0 ? ((stamp >> 7) << 1 | ((stamp >> 1) & 1u)) : 0,
                      std::string(reinterpret_cast<const char*>(r.packedName), 9)};
        ++seen[key];
        files.push_back({key, {static_cast<std::uint32_t>(v), k}});
      }
    std::set<std::pair<std::uint32_t, int>> twins;
    // This needs a second pass, as the first of a pair is met while its count is still 1.
    for (const auto& [key, where] : files)
      if (seen[key] > 1) twins.insert(where);
    // Without twins the containment check below would pass on nothing.
    ASSERT_FALSE(twins.empty());
    const std::vector<Copy> candidates = zendril_cli::CopyCandidates(volumes_, minSize, 3);
    std::set<std::pair<std::uint32_t, int>> found;
    for (const Copy& c : candidates) found.insert({c.volume, c.entry});
    for (const auto& twin : twins) EXPECT_TRUE(found.count(twin)) << twin.first << ":" << twin.second;
    // Candidates may hold false ones, but fewer than a quarter of the files: with 40 twins among
    // 1000 files, at most 289 candidates pass.
    EXPECT_LT(candidates.size(), twins.size() + files.size() / 4);  // few that only seem to be copies
  }
}

}  // namespace
}  // namespace cli_test
