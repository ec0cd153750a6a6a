// Reading an LTFS index with libxml2's xmlTextReader.
#include "catalogue_readers/ltfs_index.h"

#include <libxml/xmlreader.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace catalogue_readers {

using namespace catalogue_database;

namespace {

// Lets unique_ptr free the libxml2 reader on each of the early returns in Read.
struct ReaderCloser {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// "2023-05-01T12:00:00.123456789Z", the index's times, always UTC.
std::optional<int64_t> IndexTime(const std::string& text) {
  int y, mo, d, h, mi, s;
  // The scan stops after the seconds, so the fraction and the "Z" are ignored. Text without all
  // six numbers, or with a month or day out of range, gives no time instead of a wrong one.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6 || mo < 1 || mo > 12 ||
      d < 1 || d > 31)
    return std::nullopt;
  return DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

// A name marked percentencoded="true" holds %XX for the bytes XML cannot.
std::string Decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a "%" near the end or before other characters is
    // copied as it stands. The casts are needed because isxdigit is undefined for negative char
    // values, which bytes of non-ASCII names can have.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // "A%3AB" becomes "A:B": the digits "3A" give byte 58, and skipping two more places lets the
      // loop go on at "B".
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What is known of the file or directory being read.
struct Node {
  bool isDirectory = false;
  std::string name;
  bool added = false;  // a directory goes in once its name is known
  int64_t length = 0;
  // Stays empty when the index gives no time or one that IndexTime cannot read.
  std::optional<int64_t> modified;
  // Taken from the first extent that gives one; later extents do not replace it. The partition
  // below follows the same rule.
  std::optional<int64_t> startBlock;
  std::string partition;
  bool symlink = false;
};

// Turns the stream of XML events into one tape. Start collects values into the innermost Node, and
// End writes a file once all its values are in. A directory is written earlier, before anything
// inside it. The tape itself starts only when the first directory or file has to be written, and
// is committed only after the whole index was read.
class IndexReader {
 public:
  IndexReader(Database& database, const std::string& path) : database_(database), path_(path) {}

  bool Read(std::string& error) {
    std::unique_ptr<xmlTextReader, ReaderCloser> reader(
        xmlReaderForFile(path_.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT));
    if (!reader) {
      error = path_ + ": cannot open the LTFS index";
      return false;
    }
    int rc;
    // The read call returns 1 for each node, 0 at a proper end and -1 for broken XML, so rc tells
    // the two endings apart after the loop.
    while ((rc = xmlTextReaderRead(reader.get())) == 1) {
      const int type = xmlTextReaderNodeType(reader.get());
      const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
      if (type == XML_READER_TYPE_ELEMENT) {
        const bool empty = xmlTextReaderIsEmptyElement(reader.get());
        // Start runs before the element is pushed, so that Parent() still names the element around
        // it.
        if (!Start(reader.get(), name ? name : "", error)) return false;
        // An empty element such as <contents/> has no end event of its own. It is therefore not
        // pushed, and End is called for it at once.
        if (!empty) elements_.emplace_back(name ? name : "");
        else if (!End(name ? name : "", error)) return false;
      } else if (type == XML_READER_TYPE_END_ELEMENT) {
        if (!elements_.empty()) elements_.pop_back();
        if (!End(name ? name : "", error)) return false;
      }
    }
    // Well-formed XML of another kind also ends with 0, so an ltfsindex element must have been
    // seen too.
    if (rc != 0 || !sawIndex_) {
      const xmlError* last = xmlGetLastError();
      error = path_ + ": not a sound LTFS index" +
              (last && last->message ? std::string(" (") + last->message + ")" : std::string()) + "; nothing added";
      // Trim the line end libxml2 gives its messages.
      while (!error.empty() && (error.back() == '\n')) error.pop_back();
      return false;
    }
    if (!writer_) {
      error = path_ + ": the LTFS index holds no directory; nothing added";
      return false;
    }
    return writer_->Commit(error);
  }

 private:
  std::string Parent() const { return elements_.empty() ? std::string() : elements_.back(); }

  // Reads the text below the current element without moving the reader on, so the loop in Read
  // still meets the text and end nodes and passes over them. The string from libxml2 belongs to
  // the caller and is freed after copying.
  std::string Text(xmlTextReader* reader) {
    xmlChar* text = xmlTextReaderReadString(reader);
    std::string value = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return value;
  }

  bool Start(xmlTextReader* reader, const std::string& name, std::string& error) {
    const std::string parent = Parent();
    if (name == "ltfsindex") sawIndex_ = true;
    if (name == "volumeuuid" && parent == "ltfsindex") uuid_ = Text(reader);
    if (name == "updatetime" && parent == "ltfsindex") updated_ = IndexTime(Text(reader));
    if (name == "directory" || name == "file") {
      // Adding the parent here puts it ahead of its children. For an open file AddDirectory does
      // nothing.
      if (!nodes_.empty() && !AddDirectory(error)) return false;  // its parent, if it was not yet
      Node node;
      node.isDirectory = name == "directory";
      nodes_.push_back(node);
      return true;
    }
    if (nodes_.empty()) return true;
    Node& node = nodes_.back();
    // The check on the parent keeps an element of the same name nested deeper from overwriting the
    // value.
    if (name == "name" && (parent == "file" || parent == "directory")) {
      xmlChar* encoded = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>("percentencoded"));
      const bool percent = encoded && std::strcmp(reinterpret_cast<const char*>(encoded), "true") == 0;
      xmlFree(encoded);
      node.name = percent ? Decoded(Text(reader)) : Text(reader);
    } else if (name == "length" && parent == "file") {
      node.length = std::strtoll(Text(reader).c_str(), nullptr, 10);
    } else if (name == "modifytime" && (parent == "file" || parent == "directory")) {
      node.modified = IndexTime(Text(reader));
    } else if (name == "symlink" && parent == "file") {
      node.symlink = true;
    } else if (parent == "extent" && !node.startBlock && name == "startblock") {
      node.startBlock = std::strtoll(Text(reader).c_str(), nullptr, 10);
    } else if (parent == "extent" && node.partition.empty() && name == "partition") {
      node.partition = Text(reader);
    } else if (name == "contents" && parent == "directory") {
      // By now the name and time that precede the contents are known, so the directory can go in
      // before its first child.
      return AddDirectory(error);
    }
    return true;
  }

  bool End(const std::string& name, std::string& error) {
    if (name != "directory" && name != "file") return true;
    if (nodes_.empty()) return true;
    if (name == "directory") {
      // Covers a directory without a contents element; one already added is not added twice. The
      // node is popped only afterwards because PathOf counts on it being the last.
      if (!AddDirectory(error)) return false;
      nodes_.pop_back();
      return true;
    }
    Node& node = nodes_.back();
    NewEntry entry;
    const std::string path = PathOf(node.name);
    entry.path = path;
    entry.kind = node.symlink ? EntryKind::kLink : EntryKind::kFile;
    entry.size = node.symlink ? 0 : node.length;
    entry.modified = node.modified;
    entry.startBlock = node.startBlock;
    entry.partition = node.partition;
    // Adding a parent directory has already started the tape, so this serves a file with no
    // directory around it.
    if (!writer_ && !Begin(error)) return false;
    const bool added = writer_->Add(entry, error);
    nodes_.pop_back();
    return added;
  }

  // The path of `name` in the directory being read: the root's own name is
  // the volume's, no part of the path.
  std::string PathOf(const std::string& name) const {
    std::string path;
    // Skips the root at index 0 and the node being read at the end. With VOL, a, b and c.txt open,
    // c.txt gets the path "a/b/c.txt"; a file directly in the root gets its bare name.
    for (size_t i = 1; i + 1 < nodes_.size(); ++i) path += nodes_[i].name + "/";
    return path + name;
  }

  bool Begin(std::string& error) {
    // The label prefers the root's name and falls back on the UUID, while the volume's name below
    // does the reverse. The UUID and update time count only if they were read before this call,
    // ahead of the first directory's contents.
    const std::string label = nodes_.empty() || nodes_[0].name.empty() ? uuid_ : nodes_[0].name;
    writer_ = database_.StartTape(label, "", "", "ltfs", error);
    if (!writer_) return false;
    if (!writer_->BeginVolume(uuid_.empty() ? label : uuid_, "LTFS", updated_, 0, error)) return false;
    writer_->SizeFromFiles();
    return true;
  }

  // Adds the directory being read, once; the root starts the tape instead.
  bool AddDirectory(std::string& error) {
    // Callers must make sure that nodes_ is not empty.
    Node& node = nodes_.back();
    if (!node.isDirectory || node.added) return true;
    node.added = true;
    if (!writer_ && !Begin(error)) return false;
    if (nodes_.size() == 1) return true;
    NewEntry entry;
    const std::string path = PathOf(node.name);
    entry.path = path;
    entry.kind = EntryKind::kDirectory;
    entry.modified = node.modified;
    return writer_->Add(entry, error);
  }

  Database& database_;
  std::string path_;
  // Names of the open elements, outermost first. Empty elements never enter it.
  std::vector<std::string> elements_;
  // The open directories and files, root first. Finished ones are popped, so it grows with the
  // depth of the tree and not with the number of files.
  std::vector<Node> nodes_;
  std::string uuid_;
  std::optional<int64_t> updated_;
  bool sawIndex_ = false;
  // Null until Begin; still null at the end of the index means that there was nothing to add.
  std::unique_ptr<TapeWriter> writer_;
};

}  // namespace

bool ImportLtfsIndex(Database& database, const std::string& path, std::string& error) {
  IndexReader reader(database, path);
  return reader.Read(error);
}

}  // namespace catalogue_readers
