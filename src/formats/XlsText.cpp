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

struct FreeXlHandle {
    const void* handle = nullptr;
    ~FreeXlHandle() {
        if (handle) freexl_close(handle);
    }
};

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

DocumentTextResult extractXlsText(const QByteArray& bytes, const std::atomic_bool* cancel) {
    DocumentTextResult result;
    result.supported = true;
    const QString broken = QStringLiteral("xls 文件已损坏或不是有效的 Excel 97-2003 工作簿");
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
    for (unsigned int sheet = 0; sheet < sheetCount && sheet < 1024 && !out.full(); ++sheet) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.handle, (unsigned short)sheet, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(xls.handle, (unsigned short)sheet) != FREEXL_OK) {
            result.error = broken;
            return result;
        }
        writer.beginSheet(name ? QString::fromUtf8(name) : QString());
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) continue;
        for (unsigned int row = 0; row < rows && !out.full(); ++row) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                result.error = cancelledText();
                return result;
            }
            cells.clear();
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue cell;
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
