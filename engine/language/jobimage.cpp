/*
 * Writes and reads the saved image of a compiled job. The image holds a version byte, the variable
 * image, the outside-function table and the program flag; a job also gets its settings and section
 * starts; then come the layout block, the code length and the code. WriteImage folds the table
 * marks and the footer line count into the tail of the layout block, and ReadImage takes them back
 * out. ReadImage then follows every path through the code from the section starts and procedure
 * entries, and checks the recorded tables against the tables open now. A refusal after the outside
 * functions were loaded clears them again.
 */
#include "engine/language/jobimage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/uppercas.h"
#include "engine/language/extcalls.h"
#include "engine/language/variables.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zettable.h"

namespace JobImage {
namespace {

// A checked reader over the rest of a RAM file.
struct TReader {
  RamFiles::TRamFile& file;
  // Turns false at the first short read and stays false, so every later read copies nothing and
  // answers zeros; callers check ok once after a run of reads.
  bool ok = true;

  bool Bytes(void* out, uint32_t n) {
    // A position past the size counts as no room, and the check subtracts instead of adding so
    // position plus n cannot overflow.
    if (!ok || file.position > file.size || file.size - file.position < n) return ok = false;
    if (n) std::memcpy(out, file.buffer.data() + file.position, n);
    file.position += n;
    return true;
  }
  uint8_t U8() {
    uint8_t b = 0;
    Bytes(&b, 1);
    return b;
  }
  uint16_t U16() {
    // Zero-initialised so that a failed read answers 0, as U32 does.
    uint8_t b[2] = {};
    Bytes(b, 2);
    return bytes::GetU16(b);
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return bytes::GetU32(b);
  }
  // The unread bytes; 0 when the position lies past the size.
  uint32_t Left() const { return file.position <= file.size ? file.size - file.position : 0; }
};

int Put(RamFiles::TRamFile& f, const void* data, size_t n) { return RamFiles::RamWrite(f, data, uint32_t(n)); }
int PutU8(RamFiles::TRamFile& f, uint8_t v) { return Put(f, &v, 1); }
int PutU16(RamFiles::TRamFile& f, uint16_t v) {
  uint8_t b[2];
  bytes::PutU16(b, v);
  return Put(f, b, 2);
}
int PutU32(RamFiles::TRamFile& f, uint32_t v) {
  uint8_t b[4];
  bytes::PutU32(b, v);
  return Put(f, b, 4);
}

// Operand bytes behind an opcode at offset o (0-based) of code; -1 when the
// operand does not fit, -2 for an opcode that names no statement.
long OperandSize(std::string_view code, size_t o) {
  const size_t rest = code.size() - o - 1;
  // For an operand that ends in a length byte and that many bytes at at. Example: opText at o 10
  // with code[11] 3 gives n 4 and answers 15 - 11 = 4, the length byte and three text bytes.
  auto withLength = [&](size_t at) -> long {
    if (at >= code.size()) return -1;
    const size_t n = 1 + uint8_t(code[at]);
    return at + n <= code.size() ? long(at + n - (o + 1)) : -1;
  };
  switch (uint8_t(code[o])) {
    case opJump:
    case opJumpIfFalse:
    case opLineRef:
      return rest >= 4 ? 4 : -1;
    case opEnd:
    case opDefBrace:
    case opPrintSegment:
    case opSolve:
    case opSetAccess:
    case opFilter:
    case opRelation:
    case opSelection:
    case opAppend:
    case opReplace:
    case opCompileArgument:
    case opExit:
    case opLineEnd:
      return 0;
    case opAssign:
    case opSetFont:
      return rest >= 2 ? 2 : -1;
    case opPrimaryTable:
      return rest >= 1 ? 1 : -1;
    case opCondition:
    case opRunCode:
    case opComputedArgument:
    case opText:
    case opDotLine:
    case opDefCode:
    case opFont:
      return withLength(o + 1);
    // The fixed descriptor, then the selection's length byte and text, as EncodeDescriptor writes
    // them.
    case opRecordLoop:
      return rest >= kDescriptorFixed ? withLength(o + 1 + kDescriptorFixed) : -1;
    // VerifyCode ends a path at such an opcode instead of refusing the image.
    default:
      return -2;
  }
}

// From byte 12 on, the layout block belongs to these records. The table record is a tag, a count
// and, per table, a number byte and a 4-byte name hash. The 3-byte footer record (tag and 16-bit
// count) follows the room for kMaxOpenTables entries.
constexpr size_t kTableRecordAt = 12, kTableEntrySize = 5;
constexpr uint8_t kTableRecordTag = 'T';
constexpr size_t kFooterRecordAt = kTableRecordAt + 2 + kTableEntrySize * ZetTable::kMaxOpenTables;
constexpr uint8_t kFooterRecordTag = 'F';
static_assert(kFooterRecordAt + 3 <= kLayoutSize);

// The layout block with the table record and the footer record put in.
std::array<uint8_t, kLayoutSize> LayoutWithTables(const TImage& image) {
  std::array<uint8_t, kLayoutSize> layout = image.layout;
  // Clears the whole tail so that stale layout bytes can never read back as a record.
  std::fill(layout.begin() + kTableRecordAt, layout.end(), uint8_t(0));
  // Only a job with footer lines gets the record; on reading, a footer tag in a program image is
  // refused.
  if (!image.program && image.settings.footerLines != 0) {
    layout[kFooterRecordAt] = kFooterRecordTag;
    bytes::PutU16(layout.data() + kFooterRecordAt + 1, image.settings.footerLines);
  }
  if (image.tables.empty()) return layout;
  // Beyond kMaxOpenTables tables only the first ones are written.
  const size_t n = std::min(image.tables.size(), size_t(ZetTable::kMaxOpenTables));
  uint8_t* at = layout.data() + kTableRecordAt;
  *at++ = kTableRecordTag;
  *at++ = uint8_t(n);
  for (size_t i = 0; i < n; ++i, at += kTableEntrySize) {
    at[0] = image.tables[i].number;
    bytes::PutU32(at + 1, image.tables[i].nameHash);
  }
  return layout;
}

// Takes the footer record out of the layout block; false when it is damaged.
bool TakeFooterLines(TImage& image) {
  uint8_t* at = image.layout.data() + kFooterRecordAt;
  // A zero tag byte means no record, not damage.
  if (at[0] == 0) return true;
  if (at[0] != kFooterRecordTag || image.program) return false;
  image.settings.footerLines = bytes::GetU16(at + 1);
  // Clears the record so the layout block reads as it did before WriteImage.
  std::fill(at, at + 3, uint8_t(0));
  return true;
}

// Takes the table record out of the layout block; false when it is damaged.
bool TakeTables(TImage& image) {
  uint8_t* at = image.layout.data() + kTableRecordAt;
  if (at[0] == 0) return true;
  const size_t n = at[1];
  // A tag with count 0 is damage, since LayoutWithTables writes no record for an empty table list.
  if (at[0] != kTableRecordTag || n == 0 || n > ZetTable::kMaxOpenTables) return false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* entry = at + 2 + i * kTableEntrySize;
    image.tables.push_back({entry[0], bytes::GetU32(entry + 1)});
  }
  // Clears the footer area too, which is why ReadImage takes the footer record first.
  std::fill(image.layout.begin() + kTableRecordAt, image.layout.end(), uint8_t(0));
  return true;
}

// Whether every recorded table that is open now has its recorded number.
bool TablesFitSession(const std::vector<TTableMark>& tables) {
  for (const TTableMark& mark : tables) {
    // A mark whose number has no table open now passes; only a table open under that number must
    // carry the same name hash.
    const ZetTable::TZetTable* table = mark.number <= ZetTable::OpenCount() ? ZetTable::Table(mark.number) : nullptr;
    if (table && TableNameHash(table->fileName.view()) != mark.nameHash) return false;
  }
  return true;
}

}  // namespace

uint32_t TableNameHash(std::string_view fileName) {
  // Each byte is uppercased before it goes in, so names that differ only in letter case hash
  // alike.
  uint32_t hash = 2166136261u;
  for (const char c : fileName) {
    hash ^= uint8_t(UPPERCAS::UpCaseChar(c));
    hash *= 16777619u;
  }
  return hash;
}

std::vector<TTableMark> OpenTableMarks() {
  std::vector<TTableMark> marks;
  // Handles run from 1 to the smaller of OpenCount and kMaxOpenTables; an empty handle gets no
  // mark.
  for (int h = 1; h <= ZetTable::OpenCount() && h <= ZetTable::kMaxOpenTables; ++h)
    if (const ZetTable::TZetTable* table = ZetTable::Table(h))
      marks.push_back({uint8_t(h), TableNameHash(table->fileName.view())});
  return marks;
}

// Bytes 0-7 hold loopTables, 8-15 selectionTables, 16-19 endPosition, 20-24 one byte each and
// 25-26 keyLength, and the key starts at 27. A length byte and the selection text, cut to 255
// characters, follow the fixed part.
std::string EncodeDescriptor(const TLoopDescriptor& d) {
  uint8_t b[kDescriptorFixed] = {};
  bytes::PutU64(b, d.loopTables);
  bytes::PutU64(b + 8, d.selectionTables);
  bytes::PutU32(b + 16, d.endPosition);
  b[20] = d.keyTable;
  b[21] = d.defaultTables;
  b[22] = d.sorted;
  b[23] = d.textForm;
  b[24] = d.selectionFlag;
  bytes::PutU16(b + 25, d.keyLength);
  std::memcpy(b + 27, d.key.data(), kMaxKeyLength);
  const std::string_view sel = std::string_view(d.selection).substr(0, 255);
  return std::string(reinterpret_cast<const char*>(b), kDescriptorFixed) + char(sel.size()) +
         std::string(sel);
}

bool DecodeDescriptor(std::string_view code, size_t offset, TLoopDescriptor& d) {
  // offset is the 0-based start of the fixed part. Both checks run before d is written, so on
  // false d stays as it was.
  if (offset > code.size() || code.size() - offset < kDescriptorFixed + 1) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(code.data() + offset);
  const size_t selLength = b[kDescriptorFixed];
  if (code.size() - offset - kDescriptorFixed - 1 < selLength) return false;
  d.loopTables = bytes::GetU64(b);
  d.selectionTables = bytes::GetU64(b + 8);
  d.endPosition = bytes::GetU32(b + 16);
  d.keyTable = b[20];
  d.defaultTables = b[21];
  d.sorted = b[22];
  d.textForm = b[23];
  d.selectionFlag = b[24];
  d.keyLength = bytes::GetU16(b + 25);
  std::memcpy(d.key.data(), b + 27, kMaxKeyLength);
  d.selection = std::string(code.substr(offset + kDescriptorFixed + 1, selLength));
  return true;
}

bool UsableDescriptor(const TLoopDescriptor& d) {
  // Unsorted loops accept any key bytes; only a sorted loop's key must pass Zet00::ComparableKey.
  return d.keyLength <= kMaxSortKeyLength && (!d.sorted || Zet00::ComparableKey(d.key.data()));
}

// Walks the code depth first with a work stack of 1-based positions, starting at every nonzero
// section start and every procedure entry known to ZetVars. seen marks decoded positions so loops
// end. An operand that does not fit, a target outside 1..n or a bad descriptor on any reached path
// refuses the image.
int VerifyCode(std::string_view code, const std::array<uint32_t, kSectionCount>& sections) {
  const size_t n = code.size();
  std::vector<uint8_t> seen(n + 2, 0);
  std::vector<size_t> work;  // 1-based positions still to decode
  auto push = [&](int64_t position) {
    if (position < 1 || position > int64_t(n)) return false;
    if (!seen[size_t(position)]) work.push_back(size_t(position));
    return true;
  };
  for (uint32_t s : sections)
    if (s != 0 && !push(s)) return kErrBadCode;
  for (uint16_t p = 1; p <= ZetVars::ProcedureCount(); ++p)
    if (const ZetVars::TProcedure* proc = ZetVars::GetProcedure(p); proc && !push(proc->entryOffset))
      return kErrBadCode;
  while (!work.empty()) {
    const size_t position = work.back();
    work.pop_back();
    if (seen[position]) continue;
    seen[position] = 1;
    const size_t o = position - 1;
    const long operand = OperandSize(code, o);
    // An unknown opcode ends only this path.
    if (operand == -2) continue;  // the runner reports the opcode when it gets there
    if (operand < 0) return kErrBadCode;
    const size_t next = position + 1 + size_t(operand);
    const uint8_t op = uint8_t(code[o]);
    switch (op) {
      case opEnd:
      case opExit:
        break;
      case opLineRef:
        // A loaded image may not hold a line reference anywhere its code can reach.
        return kErrBadCode;
      case opJump:
      case opJumpIfFalse: {
        // The distance counts from the operand's own 1-based position, position + 1. Example:
        // opJump at 5 with distance -4 goes to 2.
        const int64_t target = int64_t(position + 1) + bytes::GetI32(reinterpret_cast<const uint8_t*>(code.data() + o + 1));
        if (!push(target)) return kErrBadCode;
        if (op == opJumpIfFalse && !push(int64_t(next))) return kErrBadCode;
        break;
      }
      case opRecordLoop: {
        TLoopDescriptor d;
        if (!DecodeDescriptor(code, o + 1, d) || !UsableDescriptor(d)) return kErrBadCode;
        // Both the loop's end position and the code right after its descriptor are followed.
        if (!push(d.endPosition) || !push(int64_t(next))) return kErrBadCode;
        break;
      }
      default:
        // Code that runs off its end stops there like an opcode 2.
        if (next <= n && !push(int64_t(next))) return kErrBadCode;
        break;
    }
  }
  return 0;
}

int WriteImage(RamFiles::TRamFile& f, const TImage& image) {
  // The field order must match ReadImage's exactly, and the first error stops the writes that
  // follow.
  int e = PutU8(f, kVersion);
  if (e == 0) e = ZetVars::SaveVariableImage(f);
  if (e == 0) e = ExtCalls::OutsideFunctions().Store(f);
  if (e == 0) e = PutU8(f, image.program ? 1 : 0);
  if (e == 0 && !image.program) {
    const TJobSettings& s = image.settings;
    const uint8_t head[] = {s.kind, s.he, s.gp, s.gc, s.nl, s.newRecord};
    e = Put(f, head, sizeof head);
    if (e == 0) e = PutU16(f, s.groupVariable);
    if (e == 0) e = PutU16(f, s.footerHeight);
    if (e == 0) e = PutU16(f, s.blocksOnPage);
    const uint8_t tail[] = {s.ps, s.pageBegun, s.hf, s.fl, s.outputInitialised};
    if (e == 0) e = Put(f, tail, sizeof tail);
    for (uint32_t p : image.sections)
      if (e == 0) e = PutU32(f, p);
  }
  // Writes a copy with the records put in; image.layout itself is left unchanged.
  if (e == 0) e = Put(f, LayoutWithTables(image).data(), kLayoutSize);
  if (e == 0) e = PutU32(f, uint32_t(image.code.size()));
  if (e == 0) e = Put(f, image.code.data(), image.code.size());
  return e;
}

int ReadImage(RamFiles::TRamFile& f, TImage& image) {
  // Starts from an empty image, so nothing from an earlier load survives a refusal.
  image = TImage();
  TReader r{f};
  if (r.U8() != kVersion || !r.ok) return kErrWrongFormat;
  // These read through f itself; the reader shares the file and its position, so it continues
  // where they stopped.
  if (ZetVars::LoadVariableImage(f) != 0) return kErrWrongFormat;
  if (ExtCalls::OutsideFunctions().Load(f) != 0) return kErrWrongFormat;
  auto refuse = [&](int error) {
    ExtCalls::OutsideFunctions().Clear();
    return error;
  };
  const uint8_t flag = r.U8();
  if (!r.ok || flag > 1) return refuse(kErrWrongFormat);
  image.program = flag == 1;
  if (!image.program) {
    TJobSettings& s = image.settings;
    s.kind = r.U8();
    s.he = r.U8();
    s.gp = r.U8();
    s.gc = r.U8();
    s.nl = r.U8();
    s.newRecord = r.U8();
    s.groupVariable = r.U16();
    s.footerHeight = r.U16();
    s.blocksOnPage = r.U16();
    s.ps = r.U8();
    s.pageBegun = r.U8();
    s.hf = r.U8();
    s.fl = r.U8();
    s.outputInitialised = r.U8();
    for (uint32_t& p : image.sections) p = r.U32();
  }
  r.Bytes(image.layout.data(), kLayoutSize);
  // The footer comes first because TakeTables clears the footer record's bytes as well.
  if (r.ok && (!TakeFooterLines(image) || !TakeTables(image))) return refuse(kErrWrongFormat);
  const uint32_t length = r.U32();
  // The code must fill exactly the rest of the file and stay within kCodeLimit, so trailing bytes
  // are refused too.
  if (!r.ok || length > kCodeLimit || length != r.Left()) return refuse(kErrWrongFormat);
  image.code.resize(length);
  r.Bytes(image.code.data(), length);
  if (!r.ok) return refuse(kErrWrongFormat);
  // The sections are read by now, so their starts seed VerifyCode's walk.
  if (const int e = VerifyCode(image.code, image.sections); e != 0) return refuse(e);
  if (!TablesFitSession(image.tables)) return refuse(kErrWrongFormat);
  return 0;
}

}  // namespace JobImage
