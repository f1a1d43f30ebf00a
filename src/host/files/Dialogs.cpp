/*
 * Implements IDialogs with heap-allocated QFileDialogs opened without blocking. Each dialog
 * deletes itself on close and answers its callback from the finished signal. Without a
 * QApplication, every method answers at once with an empty result and opens nothing.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>

namespace lumova {

namespace {

bool haveWidgets() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    qWarning() << "[dialogs] native dialogs need a widget application";
    return false;
}

// Opens the dialog and answers once with its first selection, or "" when it is rejected.
void run(QFileDialog* dialog, IDialogs::PathCallback done) {
    // WA_DeleteOnClose frees the dialog after finished fires, and the connection dies with it, so
    // done runs once per dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // A rejected dialog and an accepted one with nothing selected both give an empty path,
        // which callers read as a cancel.
        done(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
    });
    dialog->open();
}

}  // namespace

void WidgetDialogs::saveFile(const QString& defaultPath, PathCallback done) {
    // Here done is called synchronously, before saveFile returns, unlike the normal answer that
    // arrives later.
    if (!haveWidgets()) return done(QString());
    const QFileInfo info(defaultPath);
    auto* dialog = new QFileDialog(nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The suggested path is split: its folder is opened and its file name is preselected.
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
    run(dialog, std::move(done));
}

void WidgetDialogs::pickFolder(const QString& title, const QString& startFolder, PathCallback done) {
    if (!haveWidgets()) return done(QString());
    auto* dialog = new QFileDialog(nullptr, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    run(dialog, std::move(done));
}

void WidgetDialogs::openFiles(const QString& title, const QStringList& nameFilters,
                              PathsCallback done) {
    if (!haveWidgets()) return done({});
    auto* dialog = new QFileDialog(nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // An empty filter list leaves the dialog's default filter in place.
    if (!nameFilters.isEmpty()) dialog->setNameFilters(nameFilters);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        // This dialog hands back the whole selection, so it uses its own finished handler instead
        // of run.
        done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

}  // namespace lumova
