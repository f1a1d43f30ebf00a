// Local preferences and the effective theme.
#include "core/KeyValueStore.h"
#include "core/SystemAppearance.h"
#include "settings/SettingsStore.h"
#include "settings/ThemeStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova;

namespace {
// Default realtime URL handed to every SettingsStore. wsUrl() returns it whenever nothing else is
// stored.
const QString kWs = "wss://rt.example.com/";
}

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void firstStartDefaults() {
        KeyValueStore kv{QString()};
        SettingsStore s(&kv, kWs);
        QCOMPARE(s.themeMode(), QString("system"));
        QCOMPARE(s.fontSize(), QString("medium"));
        QCOMPARE(s.autoStart(), false);
        QCOMPARE(s.saveDir(), QString(""));
        QCOMPARE(s.wsUrl(), kWs);
        // Reading defaults never writes; the settings key appears only after the first setter
        // call.
        QVERIFY(!kv.contains("tarnel-settings"));  // nothing written until a setter runs
    }

    void roundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("kv.json");
        {
            KeyValueStore kv(path);
            SettingsStore s(&kv, kWs);
            QSignalSpy changed(&s, &SettingsStore::changed);
            s.setThemeMode("light");
            s.setFontSize("large");
            s.setAutoStart(true);
            s.setSaveDir("/home/u/下载");
            s.setWsUrl("wss://other.example.com/");
            s.setThemeMode("purple");  // not a mode: ignored
            s.setFontSize("huge");
            // Five valid setter calls emit five signals. The unknown theme "purple" and font size
            // "huge" leave the values unchanged and emit nothing.
            QCOMPARE(changed.count(), 5);
            // Settings persist as one JSON document with a "version" of 0 and the values under
            // "state".
            const QJsonObject doc = QJsonDocument::fromJson(kv.item("tarnel-settings").toUtf8()).object();
            QCOMPARE(doc.value("version"), QJsonValue(0));
            QCOMPARE(doc.value("state").toObject().value("themeMode"), QJsonValue("light"));
        }
        KeyValueStore kv(path);
        SettingsStore s(&kv, kWs);
        QCOMPARE(s.themeMode(), QString("light"));
        QCOMPARE(s.fontSize(), QString("large"));
        QCOMPARE(s.autoStart(), true);
        QCOMPARE(s.saveDir(), QString("/home/u/下载"));
        QCOMPARE(s.wsUrl(), QString("wss://other.example.com/"));
    }

    // Each member is checked on its own: a bad or mistyped member falls back to its default while
    // valid neighbours are kept. Members at the top level without a "state" wrapper are still
    // read.
    void damagedMembers_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("themeMode");
        QTest::addColumn<QString>("fontSize");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<QString>("saveDir");
        QTest::newRow("not JSON") << "{\"state\":" << "system" << "medium" << false << "";
        QTest::newRow("unknown theme, rest kept")
            << R"({"state":{"themeMode":"sepia","fontSize":"small","autoStart":true,"saveDir":"/d"},"version":0})"
            << "system" << "small" << true << "/d";
        QTest::newRow("mistyped members")
            << R"({"state":{"themeMode":"dark","fontSize":3,"autoStart":"yes","saveDir":null},"version":0})"
            << "dark" << "medium" << false << "";
        QTest::newRow("top-level members") << R"({"themeMode":"light","fontSize":"large"})"
                                           << "light" << "large" << false << "";
        QTest::newRow("state not an object") << R"({"state":[1],"version":0})"
                                             << "system" << "medium" << false << "";
    }
    void damagedMembers() {
        QFETCH(QString, document);
        QFETCH(QString, themeMode);
        QFETCH(QString, fontSize);
        QFETCH(bool, autoStart);
        QFETCH(QString, saveDir);
        KeyValueStore kv{QString()};
        kv.setItem("tarnel-settings", document);
        SettingsStore s(&kv, kWs);
        QCOMPARE(s.themeMode(), themeMode);
        QCOMPARE(s.fontSize(), fontSize);
        QCOMPARE(s.autoStart(), autoStart);
        QCOMPARE(s.saveDir(), saveDir);
        QCOMPARE(s.wsUrl(), kWs);
    }

    void systemMode_data() {
        // FixedAppearance takes the dark preference (nullopt when it cannot be queried) and
        // whether it can be observed.
        QTest::addColumn<int>("system");  // 0 dark, 1 light, 2 cannot be queried
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("dataTheme");
        QTest::newRow("system dark") << 0 << "dark" << "";
        QTest::newRow("system light") << 1 << "light" << "light";
        QTest::newRow("preference unknown") << 2 << "dark" << "";
    }
    void systemMode() {
        QFETCH(int, system);
        QFETCH(QString, theme);
        QFETCH(QString, dataTheme);
        KeyValueStore kv{QString()};
        FixedAppearance appearance(system == 2 ? std::nullopt : std::optional<bool>(system == 0),
                                   system != 2);
        ThemeStore store(&kv, &appearance);
        // For a dark system the store first switches to light, so the row shows an actual change
        // rather than a default that already matched.
        if (system == 0) store.setTheme("light");  // start from the other theme
        QCOMPARE(store.applyThemeMode("system"), theme);
        QCOMPARE(store.theme(), theme);
        // dataTheme is "light" for the light theme and empty for dark. The effective theme is
        // saved under "app-theme".
        QCOMPARE(store.dataTheme(), dataTheme);
        QCOMPARE(store.isDark(), theme == "dark");
        QCOMPARE(kv.item("app-theme"), theme);
    }

    void explicitModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("dataTheme");
        QTest::newRow("light") << "light" << "light";
        QTest::newRow("dark") << "dark" << "";
    }
    // An explicit mode wins over the system's preference and does not follow it.
    void explicitModes() {
        QFETCH(QString, mode);
        QFETCH(QString, dataTheme);
        KeyValueStore kv{QString()};
        FixedAppearance appearance(mode == "light");  // the system prefers the other one
        ThemeStore store(&kv, &appearance);
        QCOMPARE(store.applyThemeMode(mode), mode);
        QCOMPARE(store.dataTheme(), dataTheme);
        QVERIFY(!store.followingSystem());
        // Flipping the system preference both ways must leave an explicit mode and its saved value
        // untouched.
        appearance.set(mode != "light");
        appearance.set(mode == "light");
        QCOMPARE(store.theme(), mode);
        QCOMPARE(kv.item("app-theme"), mode);
    }

    void followsSystemUntilLight() {
        KeyValueStore kv{QString()};
        FixedAppearance appearance(true);
        ThemeStore store(&kv, &appearance);
        QSignalSpy changed(&store, &ThemeStore::themeChanged);
        QCOMPARE(store.applyThemeMode("system"), QString("dark"));
        QVERIFY(store.followingSystem());

        appearance.set(false);
        QCOMPARE(store.theme(), QString("light"));
        QCOMPARE(store.dataTheme(), QString("light"));
        QCOMPARE(kv.item("app-theme"), QString("light"));
        appearance.set(true);
        QCOMPARE(store.theme(), QString("dark"));
        QCOMPARE(kv.item("app-theme"), QString("dark"));

        // Applying "system" again keeps a single subscription.
        store.applyThemeMode("system");
        changed.clear();
        appearance.set(false);
        QCOMPARE(changed.count(), 1);

        // Choosing an explicit mode stops following, so a later system change to dark is ignored.
        QCOMPARE(store.applyThemeMode("light"), QString("light"));
        QVERIFY(!store.followingSystem());
        appearance.set(true);
        QCOMPARE(store.theme(), QString("light"));
        QCOMPARE(kv.item("app-theme"), QString("light"));
    }

    void unobservableSystem() {
        KeyValueStore kv{QString()};
        // An unobservable source is still read once (light here), but the store does not follow
        // it.
        FixedAppearance appearance(false, /*observable=*/false);
        ThemeStore store(&kv, &appearance);
        QCOMPARE(store.applyThemeMode("system"), QString("light"));
        QVERIFY(!store.followingSystem());
        // Without an appearance source at all the system counts as dark.
        ThemeStore bare(&kv, nullptr);
        QCOMPARE(bare.applyThemeMode("system"), QString("dark"));
    }

    void fontScale_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<double>("scale");
        QTest::newRow("small") << "small" << 0.88;
        QTest::newRow("medium") << "medium" << 1.0;
        QTest::newRow("large") << "large" << 1.15;
        QTest::newRow("unknown") << "gigantic" << 1.0;
        QTest::newRow("empty") << "" << 1.0;
    }
    void fontScale() {
        QFETCH(QString, size);
        QFETCH(double, scale);
        ThemeStore store(nullptr, nullptr);
        // Starting from "large" makes the unknown and empty rows show a reset to 1.0 rather than
        // keeping 1.15. Both stores may be null for font scaling.
        store.applyFontSize("large");
        store.applyFontSize(size);
        QCOMPARE(store.fontScale(), scale);
    }

    void clearAllData() {
        QTemporaryDir dir;
        const QString path = dir.filePath("kv.json");
        KeyValueStore kv(path);
        kv.setItem("tarnel-chat", R"({"state":{"currentConversationId":"c1"},"version":0})");
        kv.setItem("tarnel-auth", R"({"state":{"user":{"id":"u"}},"version":0})");
        kv.setItem("lmv-device-id", "dev-1");
        SettingsStore settings(&kv, kWs);
        settings.setThemeMode("light");
        settings.setFontSize("small");
        settings.setSaveDir("/save");
        FixedAppearance appearance(true);
        ThemeStore theme(&kv, &appearance);
        theme.applyThemeMode(settings.themeMode());
        QVERIFY(kv.contains("app-theme"));

        QSignalSpy reload(&theme, &ThemeStore::reloadRequested);
        // Clearing removes chat state and the saved theme but keeps auth, device id and settings,
        // and asks once for a reload. A fresh KeyValueStore over the same file shows the removal
        // reached disk.
        theme.clearAllData();
        QCOMPARE(reload.count(), 1);
        KeyValueStore after(path);
        QVERIFY(!after.contains("tarnel-chat"));
        QVERIFY(!after.contains("app-theme"));
        QCOMPARE(after.item("tarnel-auth"), kv.item("tarnel-auth"));
        QCOMPARE(after.item("lmv-device-id"), QString("dev-1"));
        SettingsStore reloaded(&after, kWs);
        QCOMPARE(reloaded.themeMode(), QString("light"));
        QCOMPARE(reloaded.fontSize(), QString("small"));
        QCOMPARE(reloaded.saveDir(), QString("/save"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
