// The picture's interaction rules: zoom commands and their limits, rotation, reset, Ctrl/Cmd +
// wheel against the wheel alone, every way a drag ends, and the fitted size per fit mode.

#include "preview/image/ImageViewState.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using lumova::preview::ImageViewState;

class TestImageViewState : public QObject {
    Q_OBJECT
private slots:
    // Each row starts from an initial zoom, runs its commands in order and expects a final zoom
    // and rotation. Zoom steps add or subtract 0.25 within 0.1 to 8: two zoom-ins give 1.5, forty
    // stop at 8, and one zoom-in from the floor gives 0.1 + 0.25 = 0.35.
    void commands_data() {
        QTest::addColumn<double>("initial");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("rotation");
        const QStringList in40(40, QStringLiteral("zoom-in")), out10(10, QStringLiteral("zoom-out"));
        QTest::newRow("zoom-in-twice") << 1.0 << QStringList{"zoom-in", "zoom-in"} << 1.5 << 0;
        QTest::newRow("zoom-in-stops-at-8") << 1.0 << in40 << 8.0 << 0;
        QTest::newRow("zoom-out-stops-at-0.1") << 1.0 << out10 << 0.1 << 0;
        QTest::newRow("zoom-in-from-the-floor") << 0.1 << QStringList{"zoom-in"} << 0.35 << 0;
        // One turn right and five left: 90 - 5 × 90 = -360, which is kept as is rather than
        // wrapped to 0.
        QTest::newRow("rotation-not-normalised") << 1.0
                                                 << QStringList{"rotate-right", "rotate-left", "rotate-left", "rotate-left",
                                                                "rotate-left", "rotate-left"}
                                                 << 1.0 << -360;
        // Reset returns the zoom to 1.0, not to the initial 2.0, and clears the rotation.
        QTest::newRow("reset") << 2.0 << QStringList{"zoom-in", "rotate-right", "zoom-reset"} << 1.0 << 0;
        QTest::newRow("start-zoom-clamped-high") << 20.0 << QStringList{} << 8.0 << 0;
        QTest::newRow("start-zoom-clamped-low") << 0.01 << QStringList{} << 0.1 << 0;
        // A NaN start zoom falls back to 1.0, while out-of-range starts are clamped to the nearest
        // limit.
        QTest::newRow("start-zoom-not-a-number") << double(NAN) << QStringList{} << 1.0 << 0;
    }
    void commands() {
        QFETCH(double, initial);
        QFETCH(QStringList, commands);
        ImageViewState state;
        state.setInitialZoom(initial);
        // Every command in these rows must be accepted.
        for (const QString& c : commands) QVERIFY(state.command(c));
        QTEST(state.zoom(), "zoom");
        QTEST(state.rotation(), "rotation");
    }

    // The pan follows the pointer's move from (0, 0) to (15, -4); zoom-reset then returns it to
    // the origin as well.
    void resetReturnsPan() {
        ImageViewState state;
        state.pressPointer(1, 0, 0, Qt::LeftButton);
        state.movePointer(1, 15, -4);
        state.releasePointer(1);
        QCOMPARE(QPointF(state.panX(), state.panY()), QPointF(15, -4));
        state.command(QStringLiteral("zoom-reset"));
        QCOMPARE(QPointF(state.panX(), state.panY()), QPointF(0, 0));
    }

    // Only Ctrl or Meta turns a notch of 120 into a zoom step of 0.1 in either direction; wheel()
    // returns whether it zoomed, and when it returns false the zoom stays at 1.0.
    void wheel_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<double>("zoom");
        QTest::newRow("ctrl-up") << 120 << int(Qt::ControlModifier) << true << 1.1;
        QTest::newRow("ctrl-down") << -120 << int(Qt::ControlModifier) << true << 0.9;
        QTest::newRow("cmd-up") << 120 << int(Qt::MetaModifier) << true << 1.1;
        QTest::newRow("wheel-alone") << 120 << int(Qt::NoModifier) << false << 1.0;
        QTest::newRow("shift-wheel") << -120 << int(Qt::ShiftModifier) << false << 1.0;
    }
    void wheel() {
        QFETCH(int, delta);
        QFETCH(int, modifiers);
        ImageViewState state;
        QTEST(state.wheel(delta, modifiers), "zoomed");
        QTEST(state.zoom(), "zoom");
    }

    // Walks every way a drag ends. draggingChanged fires six times: pointer 1 starts (1), pointer
    // 2's press ends that drag and starts its own (2), pointer 2 leaves with no button held (1),
    // pointer 3 starts (1), and endDrag ends it (1). The right-button press fires nothing.
    void drag() {
        ImageViewState state;
        QSignalSpy dragging(&state, &ImageViewState::draggingChanged);
        state.pressPointer(1, 10, 10, Qt::RightButton);   // only the primary button drags
        QVERIFY(!state.isDragging());
        state.pressPointer(1, 10, 10, Qt::LeftButton);
        state.movePointer(1, 30, 5);
        state.movePointer(2, 500, 500);   // another pointer does not move the picture
        // The pan is the movement of the dragging pointer alone: (30, 5) - (10, 10) = (20, -5).
        QCOMPARE(QPointF(state.panX(), state.panY()), QPointF(20, -5));
        state.pointerLeft(1, Qt::LeftButton);   // leaving with the button held keeps the drag
        QVERIFY(state.isDragging());
        state.pressPointer(2, 0, 0, Qt::LeftButton);   // a new press ends the old drag first
        state.movePointer(1, 90, 90);
        QCOMPARE(QPointF(state.panX(), state.panY()), QPointF(20, -5));
        state.movePointer(2, 5, 5);
        // Only pointer 2 moves the picture now: its move of 5, 5 from the press at 0, 0 gives (25,
        // 0).
        QCOMPARE(QPointF(state.panX(), state.panY()), QPointF(25, 0));
        state.releasePointer(1);   // not the dragging pointer
        QVERIFY(state.isDragging());
        state.pointerLeft(2, Qt::NoButton);
        QVERIFY(!state.isDragging());
        state.pressPointer(3, 0, 0, Qt::LeftButton);
        state.endDrag();   // capture lost or the window deactivated
        QVERIFY(!state.isDragging());
        QCOMPARE(dragging.count(), 6);
    }

    // Turning unavailable ends a drag in progress, then blocks commands, wheel zoom and new drags,
    // and the zoom stays at 1.0.
    void unavailableDoesNothing() {
        ImageViewState state;
        state.pressPointer(1, 0, 0, Qt::LeftButton);
        state.setAvailable(false);
        QVERIFY(!state.isDragging());
        for (const char* c : {"zoom-in", "zoom-out", "zoom-reset", "rotate-right", "rotate-left"}) {
            QVERIFY(!state.canCommand(QString::fromLatin1(c)));
            QVERIFY(!state.command(QString::fromLatin1(c)));
        }
        QVERIFY(!state.wheel(120, Qt::ControlModifier));
        state.pressPointer(1, 0, 0, Qt::LeftButton);
        QVERIFY(!state.isDragging());
        QCOMPARE(state.zoom(), 1.0);
    }

    // The box is 400 x 300. contain scales 800 x 400 by min(0.5, 0.75) = 0.5 but never enlarges;
    // scale-down gives 600 x 900 min(0.67, 0.33), which yields 200 x 300; cover uses max(0.5,
    // 0.75) = 0.75, which yields 600 x 300; actual keeps the natural size.
    void fittedSize_data() {
        QTest::addColumn<QSizeF>("natural");
        QTest::addColumn<QString>("fit");
        QTest::addColumn<QSizeF>("shown");
        const QSizeF box(400, 300);
        QTest::newRow("contain-large") << QSizeF(800, 400) << "contain" << QSizeF(400, 200);
        QTest::newRow("contain-small-not-enlarged") << QSizeF(40, 30) << "contain" << QSizeF(40, 30);
        QTest::newRow("scale-down") << QSizeF(600, 900) << "scale-down" << QSizeF(200, 300);
        QTest::newRow("cover") << QSizeF(800, 400) << "cover" << QSizeF(600, 300);
        QTest::newRow("actual") << QSizeF(800, 400) << "actual" << QSizeF(800, 400);
    }
    void fittedSize() {
        QFETCH(QSizeF, natural);
        QFETCH(QString, fit);
        // fittedSize is static, so no state object is needed.
        QTEST(ImageViewState::fittedSize(natural, QSizeF(400, 300), fit), "shown");
    }
};

QTEST_MAIN(TestImageViewState)
#include "tst_imageviewstate.moc"
