// The program's file as the loader sees it: what it has to read and write before main() runs
// is part of the resident memory at launch.
#include <QFile>
#include <QTest>

#include <elf.h>

#include <cstring>
#include <map>

namespace {

// The dynamic section's entries by tag, read from the file's PT_DYNAMIC segment.
std::map<Elf64_Sxword, Elf64_Xword> dynamicEntries(const QByteArray& image) {
  std::map<Elf64_Sxword, Elf64_Xword> entries;
  if (image.size() < qsizetype(sizeof(Elf64_Ehdr)) || std::memcmp(image.constData(), ELFMAG, SELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64)
    return entries;
  Elf64_Ehdr header;
  std::memcpy(&header, image.constData(), sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    const qsizetype at = qsizetype(header.e_phoff) + qsizetype(i) * header.e_phentsize;
    if (at + qsizetype(sizeof segment) > image.size())
      return entries;
    std::memcpy(&segment, image.constData() + at, sizeof segment);
    if (segment.p_type != PT_DYNAMIC)
      continue;
    for (Elf64_Off off = segment.p_offset; off + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz;
         off += sizeof(Elf64_Dyn)) {
      if (qsizetype(off + sizeof(Elf64_Dyn)) > image.size())
        break;
      Elf64_Dyn entry;
      std::memcpy(&entry, image.constData() + off, sizeof entry);
      if (entry.d_tag == DT_NULL)
        break;
      entries[entry.d_tag] = entry.d_un.d_val;
    }
  }
  return entries;
}

} // namespace

class ProgramImageTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Every pointer in the program's static data (vtables, meta-objects, QML type tables) needs a
  // relative relocation: as 24-byte entries they were some 340 kB the loader read at each launch,
  // packed they are a few kilobytes.
  void theRelativeRelocationsArePacked() {
    QFile program(QStringLiteral(VANTIK_PROGRAM));
    QVERIFY2(program.open(QIODevice::ReadOnly), qPrintable(program.fileName()));
    const auto entries = dynamicEntries(program.readAll());
    QVERIFY2(!entries.empty(), "no dynamic section");
    QVERIFY2(entries.count(DT_RELR), "no packed relative relocations (DT_RELR)");
    const auto unpacked = entries.find(DT_RELACOUNT);
    const Elf64_Xword relative = unpacked == entries.end() ? 0 : unpacked->second;
    QVERIFY2(relative < 100, qPrintable(QStringLiteral("%1 relative relocations left unpacked").arg(relative)));
  }
};

QTEST_GUILESS_MAIN(ProgramImageTest)
#include "tst_program_image.moc"
