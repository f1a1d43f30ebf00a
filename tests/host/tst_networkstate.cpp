/*
 * Checks, row by row, how NetworkManagerStatus::isOnlineState maps raw NetworkManager state
 * numbers to the indicator's online flag. Only the asleep, disconnected and disconnecting rows
 * read as offline; unknown and connecting already count as online.
 */
#include "host/platform/linux/NetworkManagerStatus.h"

#include <QtTest>

using namespace lumova;

// NetworkManager's states and what the connection indicator makes of them.
class TestNetworkState : public QObject {
    Q_OBJECT

private slots:
    void states_data() {
        QTest::addColumn<uint>("state");
        QTest::addColumn<bool>("online");
        // An unknown state (0) is expected to read as online, not offline.
        QTest::newRow("unknown") << 0u << true;
        QTest::newRow("asleep") << 10u << false;
        QTest::newRow("disconnected") << 20u << false;
        QTest::newRow("disconnecting") << 30u << false;
        QTest::newRow("connecting") << 40u << true;
        QTest::newRow("local only") << 50u << true;
        QTest::newRow("site") << 60u << true;
        QTest::newRow("global") << 70u << true;
    }
    void states() {
        QFETCH(uint, state);
        QFETCH(bool, online);
        QCOMPARE(NetworkManagerStatus::isOnlineState(state), online);
    }
};

QTEST_GUILESS_MAIN(TestNetworkState)
#include "tst_networkstate.moc"
