// XLS (BIFF 2–8 in a compound file): cell values through libfreexl, written like the XLSX sheets.
// FreeXL opens files by path only: the bytes go to an anonymous in-memory file (Linux memfd), or
// to a private temporary file elsewhere.

#include "formats/Extractors.h"
#include "formats/SheetText.h"
#include "formats/TextSink.h"
#include "formats/ZipPackage.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryFile>
#include <QtEndian>

#include <optional>

#include <freexl.h>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace lumova::formats {

namespace {

// The bytes as a file FreeXL can open; removed when this goes.
class XlsFile {
public:
    // Tries an anonymous memory file first. The loop resumes after partial writes and stops on an
    // error or a zero-byte write. Only a complete copy publishes the /proc/self/fd path; otherwise
    // the descriptor is closed and the temporary file is tried. An empty path() means both routes
    // failed.
    explicit XlsFile(const QByteArray& bytes) {
#if defined(Q_OS_LINUX)
        m_fd = memfd_create("lumova-xls", MFD_CLOEXEC);
        if (m_fd >= 0) {
            qsizetype written = 0;
            while (written < bytes.size()) {
                const ssize_t n = ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
                if (n <= 0) break;
                written += n;
            }
            if (written == bytes.size()) {
                m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
                return;
            }
            ::close(m_fd);
            m_fd = -1;
        }
#endif
        // The file is deleted along with m_temp, and flush() puts every byte on disk before FreeXL
        // opens the file by name.
        m_temp.setAutoRemove(true);
        if (m_temp.open() && m_temp.write(bytes) == bytes.size() && m_temp.flush()) m_path = m_temp.fileName();
    }
    ~XlsFile() {
#if defined(Q_OS_LINUX)
        if (m_fd >= 0) ::close(m_fd);
#endif
    }
    QString path() const { return m_path; }

private:
    int m_fd = -1;
    QTemporaryFile m_temp;
    QString m_path;
};

// ---- How large FreeXL would make the sheets -------------------------------------------------
// FreeXL allocates every sheet's whole declared range (its DIMENSION record) when it opens the
// file: a 6 KB file declaring 65,536 × 256 cells costs it 270 MB. So the workbook stream is read
// from the compound file here first, and the declared ranges are added up before FreeXL runs.

inline constexpr qint64 kMaxXlsCells = 4'000'000;   // about 70 MB inside FreeXL

// These do no bounds checks, so callers must first make sure that at+2 or at+4 bytes exist.
quint16 u16(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// Pulls the workbook stream out of the compound file using only the header, the FAT, the directory
// and, for small streams, the mini stream and its FAT. Sector n starts at (n+1)×sectorSize because
// the header takes the first sector's place.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& file) : m_file(file) {}

    // The "Workbook" (BIFF8) or "Book" (BIFF5) stream; nullopt when the file is not readable.
    std::optional<QByteArray> workbookStream() {
        // Requiring at least 512 bytes keeps every fixed header read below, up to offset 511, in
        // range.
        if (m_file.size() < 512 || !m_file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return std::nullopt;
        const quint16 shift = u16(m_file, 0x1E);
        // Shift 9 or 12 gives 512- or 4096-byte sectors.
        if (shift != 9 && shift != 12) return std::nullopt;
        m_sectorSize = qint64(1) << shift;
        if (!readFat()) return std::nullopt;
        // Passing the file size as the limit reads the directory chain to its end marker and
        // accepts whatever length it has.
        const std::optional<QByteArray> directory = chain(u32(m_file, 0x30), m_fat, m_file.size());
        if (!directory) return std::nullopt;
        qint64 rootStart = -1, rootSize = 0;
        // Each entry is 128 bytes. The name is UTF-16 with a byte count that includes the
        // terminator, so a count of 18 gives 8 characters.
        for (qint64 at = 0; at + 128 <= directory->size(); at += 128) {
            const quint8 type = quint8(directory->at(at + 0x42));
            const quint16 nameBytes = std::min<quint16>(u16(*directory, at + 0x40), 64);
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory->constData() + at),
                                                    std::max(0, nameBytes / 2 - 1));
            const quint32 start = u32(*directory, at + 0x74);
            const qint64 size = u32(*directory, at + 0x78);
            // The first type-5 entry is taken as the root. It has to come before the workbook
            // entry, or a small workbook stream cannot be found.
            if (type == 5 && rootStart < 0) {
                rootStart = start;
                rootSize = size;
            }
            if (type != 2 || (name.compare(u"Workbook", Qt::CaseInsensitive) != 0 &&
                              name.compare(u"Book", Qt::CaseInsensitive) != 0))
                continue;
            if (size > m_file.size()) return std::nullopt;
            // Streams at least as large as the header's cutoff use regular sectors; smaller ones
            // are read from the mini stream.
            if (size >= u32(m_file, 0x38)) return chain(start, m_fat, size);
            // A small stream lives in the mini stream (64-byte sectors inside the root's stream).
            if (rootStart < 0) return std::nullopt;
            const std::optional<QByteArray> mini = chain(quint32(rootStart), m_fat, rootSize);
            const std::optional<QByteArray> miniFatBytes = chain(u32(m_file, 0x3C), m_fat, m_file.size());
            if (!mini || !miniFatBytes) return std::nullopt;
            QList<quint32> miniFat;
            for (qint64 i = 0; i + 4 <= miniFatBytes->size(); i += 4) miniFat.append(u32(*miniFatBytes, i));
            QByteArray stream;
            quint32 sector = start;
            // Mini sector n starts at n×64 inside the root stream. A next value past the mini FAT,
            // end markers included, stops the walk, and guard stops a cycle. A 1000-byte stream
            // takes 16 sectors, which is 1024 bytes, cut back to 1000.
            for (qint64 guard = 0; sector < quint32(miniFat.size()) && stream.size() < size; ++guard) {
                if (guard > miniFat.size() || (sector + 1) * 64 > quint64(mini->size())) return std::nullopt;
                stream += mini->mid(qint64(sector) * 64, 64);
                sector = miniFat[sector];
            }
            if (stream.size() < size) return std::nullopt;
            stream.truncate(size);
            return stream;
        }
        return std::nullopt;
    }

private:
    // The whole sector must lie inside the file. With 512-byte sectors, sector 3 spans bytes
    // 2048–2559, so the file needs at least 2560 bytes.
    bool sectorInFile(quint32 sector) const { return (qint64(sector) + 2) * m_sectorSize <= m_file.size(); }

    // Gathers up to 109 FAT sector numbers from the header. It then takes sectorSize/4−1 more from
    // each DIFAT sector (127 for 512-byte sectors), whose last word links to the next. The list
    // may not grow past the file's sector count, which stops a looping DIFAT chain. The listed
    // sectors' entries are then joined into m_fat.
    bool readFat() {
        const qint64 maxSectors = m_file.size() / m_sectorSize;
        QList<quint32> fatSectors;
        const quint32 headerCount = std::min<quint32>(u32(m_file, 0x2C), 109);
        for (quint32 i = 0; i < headerCount; ++i) fatSectors.append(u32(m_file, 0x4C + 4 * i));
        quint32 difat = u32(m_file, 0x44);
        const qint64 perDifat = m_sectorSize / 4 - 1;
        for (quint32 n = 0; n < u32(m_file, 0x48) && difat < 0xFFFFFFFA; ++n) {
            if (!sectorInFile(difat) || fatSectors.size() > maxSectors) return false;
            const qint64 at = (qint64(difat) + 1) * m_sectorSize;
            for (qint64 i = 0; i < perDifat; ++i) fatSectors.append(u32(m_file, at + 4 * i));
            difat = u32(m_file, at + 4 * perDifat);
        }
        if (fatSectors.size() > maxSectors) return false;
        for (const quint32 sector : fatSectors) {
            if (sector >= 0xFFFFFFFA) continue;
            if (!sectorInFile(sector)) return false;
            const qint64 at = (qint64(sector) + 1) * m_sectorSize;
            for (qint64 i = 0; i < m_sectorSize; i += 4) m_fat.append(u32(m_file, at + i));
        }
        return !m_fat.isEmpty();
    }

    // The bytes of a sector chain, at most `size` of them; nullopt for a broken chain.
    std::optional<QByteArray> chain(quint32 sector, const QList<quint32>& fat, qint64 size) const {
        QByteArray out;
        // guard allows no more steps than there are FAT entries, so a cyclic chain fails instead
        // of looping. Values of 0xFFFFFFFA and above end the chain.
        for (qint64 guard = 0; sector < 0xFFFFFFFA && out.size() < size; ++guard) {
            if (guard > fat.size() || sector >= quint32(fat.size()) || !sectorInFile(sector)) return std::nullopt;
            out += m_file.mid((qint64(sector) + 1) * m_sectorSize, m_sectorSize);
            sector = fat[sector];
        }
        // A short chain fails only when a real size was asked for, not when the limit is the file
        // size.
        if (size < m_file.size() && out.size() < size) return std::nullopt;
        out.truncate(std::min<qint64>(out.size(), size));
        return out;
    }

    const QByteArray& m_file;
    qint64 m_sectorSize = 512;
    QList<quint32> m_fat;
};

// The cells the DIMENSION records of all sheets declare (BIFF2 to BIFF8).
qint64 declaredCells(const QByteArray& stream) {
    // Each record is a type, a length and a body. A body that runs past the stream ends the walk.
    qint64 total = 0;
    for (qint64 at = 0; at + 4 <= stream.size();) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        const qint64 body = at + 4;
        if (body + length > stream.size()) break;
        // Long DIMENSION bodies hold a 32-bit row bound at offset 4 and the column bound at offset
        // 10; short ones hold 16-bit bounds at 2 and 6. The two bounds are multiplied, so 65,536
        // rows by 256 columns adds 16,777,216, which is over kMaxXlsCells by itself.
        if ((type == 0x0200 || type == 0x0000) && length >= 8) {
            const qint64 rows = length >= 14 ? u32(stream, body + 4) : u16(stream, body + 2);
            const qint64 columns = length >= 14 ? u16(stream, body + 10) : u16(stream, body + 6);
            total += rows * columns;
        }
        at = body + length;
    }
    return total;
}

// Closes the handle on every return path once freexl_open has set it.
struct FreeXlHandle {
    const void* handle = nullptr;
    ~FreeXlHandle() {
        if (handle) freexl_close(handle);
    }
};

// Doubles use the shortest text that reads back to the same value, so 0.1 gives "0.1". Text and
// date/time cells use the UTF-8 text FreeXL supplies, and other types give an empty string.
QString cellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT: return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return QString::number(cell.value.double_value, 'g', QLocale::FloatingPointShortest);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    default: return {};
    }
}

}  // namespace

// The declared cell count is checked before any copy is made or FreeXL opens anything, because
// FreeXL allocates those ranges when it opens the file. truncated is set when the text cap was
// reached or sheets past 1024 were left out.
DocumentTextResult extractXlsText(const QByteArray& bytes, const std::atomic_bool* cancel) {
    DocumentTextResult result;
    result.supported = true;
    const QString broken = QStringLiteral("xls 文件已损坏或不是有效的 Excel 97-2003 工作簿");
    const std::optional<QByteArray> stream = CompoundFile(bytes).workbookStream();
    if (!stream) {
        result.error = broken;
        return result;
    }
    const qint64 declared = declaredCells(*stream);
    if (declared > kMaxXlsCells) {
        result.error = QStringLiteral("xls 工作表过大（声明 %1 个单元格，上限 %2 个），无法解析").arg(declared).arg(kMaxXlsCells);
        return result;
    }
    XlsFile file(bytes);
    if (file.path().isEmpty()) {
        result.error = QStringLiteral("无法准备 xls 文件的临时副本");
        return result;
    }
    FreeXlHandle xls;
    const QByteArray path = QFile::encodeName(file.path());
    if (freexl_open(path.constData(), &xls.handle) != FREEXL_OK) {
        result.error = broken;
        return result;
    }
    unsigned int info = 0;
    // An encrypted workbook: its values are not readable, which is the blank-text answer.
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return result;
    unsigned int sheetCount = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK) {
        result.error = broken;
        return result;
    }
    TextSink out;
    SheetTextWriter writer(out);
    QStringList cells;
    // At most 1024 sheets are read, and a full sink stops the loop.
    for (unsigned int sheet = 0; sheet < sheetCount && sheet < 1024 && !out.full(); ++sheet) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.handle, (unsigned short)sheet, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(xls.handle, (unsigned short)sheet) != FREEXL_OK) {
            result.error = broken;
            return result;
        }
        // The header is written before the dimensions are asked for, so a sheet whose dimensions
        // cannot be read still appears, without rows.
        writer.beginSheet(name ? QString::fromUtf8(name) : QString());
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) continue;
        // Cancellation is checked once per row. Every column is read, and addRow leaves out rows
        // whose cells are all empty.
        for (unsigned int row = 0; row < rows && !out.full(); ++row) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                result.error = cancelledText();
                return result;
            }
            cells.clear();
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue cell;
                // A cell that cannot be read counts as empty instead of failing the sheet.
                cells.append(freexl_get_cell_value(xls.handle, row, column, &cell) == FREEXL_OK ? cellText(cell)
                                                                                              : QString());
            }
            writer.addRow(cells);
        }
    }
    result.truncated = out.full() || sheetCount > 1024;
    result.text = out.take();
    return result;
}

}  // namespace lumova::formats
