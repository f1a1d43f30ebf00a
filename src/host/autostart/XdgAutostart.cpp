/*
 * Writes and reads a freedesktop autostart entry for one program. To enable, setAutoStart builds
 * the Exec value through execLine, which quotes each argument with execArgument and rejects
 * control characters, then writes the whole entry through QSaveFile. isAutoStartEnabled reads the
 * file back and checks its [Desktop Entry] keys with entryValue. Disabling deletes the file.
 */
#include "XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace lumova {

namespace {

bool needsQuoting(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument must be quoted, or it would vanish from the Exec line.
    if (arg.isEmpty()) return true;
    for (const QChar c : arg)
        if (reserved.contains(c)) return true;
    return false;
}

bool hasControl(const QString& arg) {
    for (const QChar c : arg)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// One argument of an Exec value, as it stands in the file.
QString execArgument(const QString& arg) {
    QString quoted;
    if (needsQuoting(arg)) {
        quoted += u'"';
        for (const QChar c : arg) {
            // Inside double quotes these four characters take a backslash. For example, my$app
            // becomes "my\$app", and after the file-format escape below it is stored as
            // "my\\$app".
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    } else {
        quoted = arg;
    }
    // The '%' doubling runs after quoting, so it applies inside quoted and unquoted arguments
    // alike.
    quoted.replace(u'%', QStringLiteral("%%"));  // no field codes of our own
    // The string escape of the file format is applied on top of the quoting.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

// The value of `key` in the [Desktop Entry] group of `text`.
QString entryValue(const QString& text, const QString& key) {
    bool inEntry = false;
    // Lines are trimmed, so indented headers and keys still match. Any other group header ends the
    // scope, and the first matching key wins.
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines that begin with '=', which have no key.
        if (eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
    }
    return {};
}

}  // namespace

XdgAutostart::XdgAutostart(QString dir, QString program, QString desktopId)
    : m_dir(std::move(dir)), m_program(std::move(program)), m_desktopId(std::move(desktopId)) {}

QString XdgAutostart::entryPath() const { return QDir(m_dir).filePath(m_desktopId + QStringLiteral(".desktop")); }

QString XdgAutostart::defaultDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

QString XdgAutostart::execLine(const QString& program, const QStringList& arguments) {
    QStringList parts;
    for (const QString& arg : QStringList{program} + arguments) {
        // One bad argument empties the whole result, and setAutoStart turns that into an error
        // text.
        if (hasControl(arg)) return {};
        parts << execArgument(arg);
    }
    return parts.join(u' ');
}

bool XdgAutostart::isAutoStartEnabled() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // At most 64 KiB of the entry is read.
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    // A missing key gives an empty value. A file with neither Hidden nor the autostart-enabled key
    // therefore counts as enabled.
    if (entryValue(text, QStringLiteral("Hidden")).compare(u"true", Qt::CaseInsensitive) == 0) return false;
    return entryValue(text, QStringLiteral("X-GNOME-Autostart-enabled")).compare(u"false", Qt::CaseInsensitive) != 0;
}

std::optional<QString> XdgAutostart::setAutoStart(bool enabled) {
    const QString path = entryPath();
    if (!enabled) {
        // Disabling succeeds when nothing is there. A dangling link still counts as present, so it
        // is removed too.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return std::nullopt;
        QFile file(path);
        if (file.remove()) return std::nullopt;
        return QStringLiteral("无法删除开机启动项 %1：%2").arg(path, file.errorString());
    }
    const QString exec = execLine(m_program, {QStringLiteral("--autostart")});
    if (exec.isEmpty()) return QStringLiteral("程序路径含有无法写入启动项的字符：%1").arg(m_program);
    if (!QDir().mkpath(m_dir)) return QStringLiteral("无法创建开机启动目录 %1").arg(m_dir);
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Lumova\n"
                             "Exec=%1\n"
                             "Icon=%2\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(exec, m_desktopId);
    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves any
    // previous entry intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return QStringLiteral("无法写入开机启动项 %1：%2").arg(path, file.errorString());
    return std::nullopt;
}

}  // namespace lumova
