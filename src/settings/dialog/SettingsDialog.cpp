/*
 * Holds the settings dialog's open state and active tab and carries out the general tab's actions
 * through the host services given at construction. `open`, `selectTab` and `close` emit change
 * signals and `tabActivated`, which the other tab controllers follow. Host calls answer later
 * through callbacks: the start-at-login query and switch, the folder picker and the clear-data
 * confirmation. Each callback touches the settings store only if it is set. `m_openGeneration` is
 * bumped on every open and close, so the start-at-login answer is dropped when the dialog has
 * closed or reopened in the meantime. Failures show in `alertText` until they are dismissed or the
 * dialog closes.
 */
#include "SettingsDialog.h"

#include "core/ConfirmDialog.h"
#include "settings/SettingsStore.h"
#include "settings/ThemeStore.h"

namespace lumova {

// Built once; `open` and `selectTab` ignore any name outside this list.
const QStringList& SettingsDialog::tabs() {
    static const QStringList list{QStringLiteral("general"), QStringLiteral("account"),
                                  QStringLiteral("workspace"), QStringLiteral("usage"),
                                  QStringLiteral("about")};
    return list;
}

SettingsDialog::SettingsDialog(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services)) {
    // Paired with `unregisterInstance` in the destructor.
    registerInstance(this);
}

SettingsDialog::~SettingsDialog() { unregisterInstance(this); }

void SettingsDialog::open(const QString& initialTab) {
    // The tab is set before the open flag, so listeners to `openChanged` already read the new tab.
    if (tabs().contains(initialTab) && initialTab != m_tab) {
        m_tab = initialTab;
        emit activeTabChanged();
    }
    // Saved before the flag changes, so the last step knows whether this call did the opening.
    const bool wasOpen = m_open;
    if (!m_open) {
        m_open = true;
        // Any answer still pending from an earlier showing no longer matches and is dropped.
        ++m_openGeneration;
        emit openChanged();
    }
    // The dialog's first showing asks the host whether start at login is on.
    if (!m_autoStartQueried && m_s.queryAutoStart) {
        // Set before the call, so the host is asked at most once in the dialog's life, even if
        // that answer is dropped or never arrives.
        m_autoStartQueried = true;
        const quint64 generation = m_openGeneration;
        m_s.queryAutoStart(this, [this, generation](std::optional<bool> on) {
            // Ignored when the dialog was closed or reopened since the query, when the host could
            // not tell (empty optional), or when there is no store.
            if (generation != m_openGeneration || !m_open || !on || !m_s.settings) return;
            // Writes only when the host's state differs from the stored one.
            if (*on != m_s.settings->autoStart()) m_s.settings->setAutoStart(*on);
        });
    }
    // Fires when this call opened the dialog, or when the name is a known tab even if it was
    // already active, so that tab refreshes. An empty or unknown name on an open dialog emits
    // nothing.
    if (!wasOpen || tabs().contains(initialTab)) emit tabActivated(m_tab);
}

void SettingsDialog::close() {
    // A second close emits nothing.
    if (!m_open) return;
    m_open = false;
    // Drops a start-at-login answer that is still on its way.
    ++m_openGeneration;
    // Clearing the alert means a reopened dialog does not show the old message.
    if (!m_alert.isEmpty()) {
        m_alert.clear();
        emit alertChanged();
    }
    emit openChanged();
}

void SettingsDialog::selectTab(const QString& tab) {
    // An unknown tab name is ignored.
    if (!tabs().contains(tab)) return;
    if (tab != m_tab) {
        m_tab = tab;
        emit activeTabChanged();
    }
    // Reselecting the active tab still fires `tabActivated` while the dialog is open, so the tab
    // refreshes.
    if (m_open) emit tabActivated(m_tab);
}

void SettingsDialog::chooseThemeMode(const QString& mode) {
    // Invalid values are dropped. The choice is stored first and then passed to the theme store,
    // if there is one.
    if (!SettingsStore::isThemeMode(mode) || !m_s.settings) return;
    m_s.settings->setThemeMode(mode);
    // The theme store records the effective theme itself.
    if (m_s.theme) m_s.theme->applyThemeMode(mode);
}

void SettingsDialog::chooseFontSize(const QString& size) {
    if (!SettingsStore::isFontSize(size) || !m_s.settings) return;
    m_s.settings->setFontSize(size);
    if (m_s.theme) m_s.theme->applyFontSize(size);
}

void SettingsDialog::toggleAutoStart(bool on) {
    // Unavailable without a host setter. While one request is busy, further toggles are ignored
    // until it answers.
    if (!m_s.setAutoStart || m_autoStartBusy) return;
    m_autoStartBusy = true;
    emit autoStartBusyChanged();
    m_s.setAutoStart(on, this, [this, on](Failure failure) {
        m_autoStartBusy = false;
        emit autoStartBusyChanged();
        if (failure) {
            // An empty failure message gets the fixed fallback text.
            showAlert(failure->isEmpty() ? QStringLiteral("设置开机启动失败") : *failure);
            // The switch goes back to the stored state.
            if (m_s.settings) emit m_s.settings->changed();
            return;
        }
        // The new state is stored only after the host confirms it.
        if (m_s.settings) m_s.settings->setAutoStart(on);
    });
}

void SettingsDialog::pickSaveDirectory() {
    if (!m_s.pickFolder || !m_s.settings) return;
    // The stored folder is passed as the picker's starting point.
    m_s.pickFolder(m_s.settings->saveDir(), this, [this](const QString& path, Failure failure) {
        if (failure) return showAlert(failure->isEmpty() ? QStringLiteral("选择目录失败") : *failure);
        // A cancelled pick returns an empty path, which leaves the stored folder unchanged.
        if (!path.isEmpty() && m_s.settings) m_s.settings->setSaveDir(path);
    });
}

void SettingsDialog::restoreDefaultSaveDirectory() {
    // Stores an empty folder. `pickSaveDirectory` never writes that value, because it skips empty
    // paths.
    if (m_s.settings) m_s.settings->setSaveDir(QString());
}

void SettingsDialog::clearData() {
    if (!m_s.confirm) return;
    ConfirmDialog::Request request;
    request.title = QStringLiteral("清除数据");
    request.message = QStringLiteral("确定要清除所有本地对话记录吗？此操作不可恢复。");
    request.confirmText = QStringLiteral("确认");
    request.cancelText = QStringLiteral("取消");
    request.danger = true;
    // The answer may arrive after the dialog is destroyed; the guarded pointer is null then and
    // the answer is ignored.
    QPointer<SettingsDialog> self(this);
    request.answer = [self](bool yes) {
        if (!yes || !self) return;
        // The views reload: the dialog goes with the page it was shown over.
        self->close();
        // The host's clear action is used when supplied; otherwise the theme store's clear action
        // is used.
        if (self->m_s.clearAllData)
            self->m_s.clearAllData();
        else if (self->m_s.theme)
            self->m_s.theme->clearAllData();
    };
    m_s.confirm->ask(std::move(request));
}

void SettingsDialog::showAlert(const QString& text) {
    // Replaces any earlier alert and emits even when the text is the same.
    m_alert = text;
    emit alertChanged();
}

void SettingsDialog::dismissAlert() {
    if (m_alert.isEmpty()) return;
    m_alert.clear();
    emit alertChanged();
}

}  // namespace lumova
