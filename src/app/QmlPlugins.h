#pragma once

// The static QML modules linked into the program (and into the end-to-end test). Include once, in
// the file that defines main().
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_HostPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Settings_DialogPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChartsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_LocalFilesPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_AppPlugin)
