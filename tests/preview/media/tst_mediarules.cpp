// The media rules without a scene: the video transform's command table (steps, limits, reset, no
// commands once the card shows), which files go straight to the fallback card with their label and
// a panel from the container inspection, and the player window's time text, seek and audio rules.

#include "preview/media/MediaPlayerState.h"
#include "preview/media/VideoRenderer.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumova::preview;

class TestMediaRules : public QObject {
    Q_OBJECT
private slots:
    // Each row applies its commands in order to a fresh VideoTransform. Zoom moves in steps of
    // 0.25 between 0.25 and 4.0, so from 1.0 twelve zoom-ins reach 4.0 and a thirteenth changes
    // nothing, while three zoom-outs reach 0.25 and two more do nothing.
    void commandTable_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("rotation");
        const QString in = QStringLiteral("zoom-in"), out = QStringLiteral("zoom-out");
        // Builds a list with the command c repeated n times, so long runs stay readable in the
        // rows.
        auto times = [](const QString& c, int n) { QStringList l; for (int i = 0; i < n; ++i) l << c; return l; };
        QTest::newRow("one step in") << QStringList{in} << 1.25 << 0;
        QTest::newRow("up to the top, then no further") << times(in, 13) << 4.0 << 0;
        QTest::newRow("down to the bottom, then no further") << times(out, 5) << 0.25 << 0;
        // Fourteen zoom-ins stop at 4.0, and one zoom-out from there gives 4.0 − 0.25 = 3.75, so
        // the two ignored steps left nothing to undo.
        QTest::newRow("from the top one step down") << times(in, 14) + QStringList{out} << 3.75 << 0;
        // Rotation is in degrees per quarter turn: 90 + 90 − 90 = 90.
        QTest::newRow("rotation accumulates") << QStringList{"rotate-right", "rotate-right", "rotate-left"} << 1.0 << 90;
        QTest::newRow("left from zero is negative") << QStringList{"rotate-left"} << 1.0 << -90;
        // After two zoom-ins (1.5) and a right turn (90), zoom-reset brings scale back to 1.0 and
        // rotation back to 0.
        QTest::newRow("reset restores scale and rotation") << QStringList{in, in, "rotate-right", "zoom-reset"} << 1.0 << 0;
    }
    void commandTable() {
        QFETCH(QStringList, commands);
        QFETCH(double, scale);
        QFETCH(int, rotation);
        VideoTransform t;
        // Every command in these rows must return true, even one that hits a limit and changes
        // nothing; an unknown name such as fit-width returns false further down.
        for (const QString& c : commands) QVERIFY(t.command(c));
        QCOMPARE(t.scale(), scale);
        QCOMPARE(t.rotation(), rotation);
    }

    // Many steps of 0.25 never drift off the two-decimal grid.
    void scaleStaysOnTheGrid() {
        VideoTransform t;
        // Nine zoom-outs bottom out at 0.25 after three steps, and seven zoom-ins then add 7 ×
        // 0.25 = 1.75, landing on 2.0.
        for (int i = 0; i < 9; ++i) t.command(QStringLiteral("zoom-out"));
        for (int i = 0; i < 7; ++i) t.command(QStringLiteral("zoom-in"));
        QCOMPARE(t.scale(), 2.0);
        QVERIFY(!t.command(QStringLiteral("fit-width")));
    }

    // The file's own orientation turns the picture but survives a reset.
    void orientationIsKeptApart() {
        VideoTransform t;
        t.setOrientation(90);
        t.command(QStringLiteral("rotate-right"));
        // The shown rotation adds the file's orientation to the user's turn: 90 + 90 = 180.
        QCOMPARE(t.shownRotation(), 180);
        t.command(QStringLiteral("zoom-reset"));
        // The reset clears only the user's turn, so the file's 90 remains.
        QCOMPARE(t.shownRotation(), 90);
        t.setOrientation(45);   // not a quarter turn: ignored
        // After a value that is not a quarter turn the shown rotation is 0, so the earlier 90 is
        // not kept either.
        QCOMPARE(t.shownRotation(), 0);
    }

    // Rows show how the label is chosen: an extension, uppercased, wins over the type
    // (manifest.mpd gives MPD), and the type is used only when the name has no extension (index,
    // stream).
    void routes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("playable");
        QTest::addColumn<QString>("label");
        QTest::newRow("mp4") << "clip.mp4" << "" << true << "MP4";
        QTest::newRow("hls by extension") << "live.m3u8" << "" << true << "M3U8";
        QTest::newRow("hls by type") << "index" << "application/x-mpegURL" << true << "application/x-mpegURL";
        QTest::newRow("dash") << "manifest.mpd" << "application/dash+xml" << false << "MPD";
        QTest::newRow("flv by extension") << "talk.flv" << "" << false << "FLV";
        QTest::newRow("flv by type") << "stream" << "video/x-flv" << false << "video/x-flv";
        QTest::newRow("transport stream") << "cam.m2ts" << "" << false << "M2TS";
        QTest::newRow("ts is not a transport stream here") << "app.ts" << "video/mp4" << true << "TS";
    }
    void routes() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, playable);
        QFETCH(QString, label);
        // The length is given explicitly because the bytes contain nulls. Every row gets the same
        // bytes, so only the name and the type decide the route.
        const PreviewFile file = PreviewFile::fromBytes(QByteArray("\0\0\0\x18" "ftypisom", 12), name, mime);
        QCOMPARE(isPlayableKind(videoKindOf(file)), playable);

        std::unique_ptr<RenderInstance> shown;
        RenderRequest::Hooks hooks;
        // isCurrent answers true so the renderer delivers its instance. The checks right after
        // render expect finished to have stored it by the time render returns.
        hooks.isCurrent = [] { return true; };
        hooks.finished = [&shown](std::unique_ptr<RenderInstance> i) { shown = std::move(i); };
        hooks.failed = [](const QString& message) { QFAIL(qPrintable(message)); };
        hooks.setLoading = [](bool) {};
        hooks.setError = [](const QString&) {};
        VideoRenderer renderer;
        renderer.render(RenderRequest(file, QSize(800, 600), ViewerSettings(), nullptr, hooks));
        // qobject_cast gives null for any other instance type, which the QVERIFY then reports.
        auto* video = qobject_cast<VideoInstance*>(shown.get());
        QVERIFY(video);
        QCOMPARE(video->isAvailable(), playable);
        QCOMPARE(video->canCommand(u"zoom-in"), playable);
        QCOMPARE(video->isInfoVisible(), !playable);
        // Both playable and fallback instances carry the same title text, formatted with the row's
        // label.
        QCOMPARE(video->fallbackTitle(), QStringLiteral("当前浏览器不支持直接播放该视频格式 (%1)").arg(label));
        if (playable) {
            QVERIFY(video->source().isValid());
            QVERIFY(video->command(u"zoom-in"));
            return;
        }
        // The card: no commands, zoom cleared, the panel filled from the header (off the GUI thread).
        QVERIFY(!video->command(u"zoom-in"));
        QSignalSpy zoom(video, &RenderInstance::zoomChanged);
        // On the card a resize sends zoomChanged exactly once, with NaN instead of a percentage.
        video->resize(QSize(800, 600));
        QCOMPARE(zoom.size(), 1);
        QVERIFY(qIsNaN(zoom.first().first().toDouble()));
        // Checked first because the inspection may already be over and its signal already sent, in
        // which case waiting for it would only time out.
        if (!video->isInspected()) QVERIFY(QSignalSpy(video, &VideoInstance::inspected).wait(5000));
        const QVariantList rows = video->infoItems();
        QVERIFY(!rows.isEmpty());
        // The first panel row is the format row.
        QCOMPARE(rows.first().toMap().value("label").toString(), QStringLiteral("格式"));
    }

    void timeText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << qQNaN() << "0:00";
        QTest::newRow("infinite (live)") << qInf() << "0:00";
        QTest::newRow("negative") << -3.0 << "0:00";
        // Seconds are cut off, not rounded: 59.9 shows as 0:59.
        QTest::newRow("just under a minute stays under") << 59.9 << "0:59";
        QTest::newRow("two-digit seconds") << 65.0 << "1:05";
        // There is no hour field: 3725 s = 62 × 60 + 5 gives 62:05.
        QTest::newRow("an hour is still minutes") << 3725.0 << "62:05";
    }
    void timeText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(MediaPlayerState::formatTime(seconds), text);
    }

    // The target is x / width × duration, capped at the duration. -1 means no seek at all.
    void seekTarget_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("target");
        // 50 / 200 = 0.25 of 8000 gives 2000.
        QTest::newRow("a quarter in") << 50.0 << 200.0 << 8000.0 << 2000.0;
        QTest::newRow("past the end is the end") << 260.0 << 200.0 << 8000.0 << 8000.0;
        QTest::newRow("unknown duration does nothing") << 50.0 << 200.0 << 0.0 << -1.0;
        QTest::newRow("infinite duration does nothing") << 50.0 << 200.0 << qInf() << -1.0;
        QTest::newRow("a bar without width does nothing") << 0.0 << 0.0 << 8000.0 << -1.0;
    }
    void seekTarget() {
        QFETCH(double, x);
        QFETCH(double, width);
        QFETCH(double, duration);
        QFETCH(double, target);
        QCOMPARE(MediaPlayerState::seekTarget(x, width, duration), target);
    }

    // The slider's grid, and which files show the bars.
    void volumeGridAndAudioFiles() {
        MediaPlayerState rules;
        rules.setVolume(0.52);
        // The volume is snapped to the slider's grid: 0.52 becomes 0.5.
        QCOMPARE(rules.volume(), 0.5);
        // A negative volume is clamped to 0.0, and 0.0 counts as muted.
        rules.setVolume(-1);
        QCOMPARE(rules.volume(), 0.0);
        QVERIFY(rules.isMuted());
        rules.setVolume(0.05);
        QVERIFY(!rules.isMuted());
        // The first toggle mutes and the second unmutes.
        rules.toggleMute();
        rules.toggleMute();   // unmuting above 0 keeps the volume
        QCOMPARE(rules.volume(), 0.05);
        // An audio/ type decides even for a .bin name. With no type, the extension decides,
        // regardless of case (.WAV). A video type outweighs an .mp3 extension.
        QVERIFY(MediaPlayerState::isAudio(QStringLiteral("x.bin"), QStringLiteral("audio/mpeg")));
        QVERIFY(MediaPlayerState::isAudio(QStringLiteral("配乐.WAV"), QString()));
        QVERIFY(!MediaPlayerState::isAudio(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4")));
        QVERIFY(!MediaPlayerState::isAudio(QStringLiteral("song.mp3"), QStringLiteral("video/mp4")));
        // With both arguments 0 a bar is at its minimum of 10.
        QCOMPARE(MediaPlayerState::barHeight(0, 0), 10.0);
        QVERIFY(MediaPlayerState::barHeight(1, 0) > 35);   // 10 + |sin 1| × 30
        QCOMPARE(MediaPlayerState::barAnimationMs(5), 900);
        QCOMPARE(MediaPlayerState::barAnimationMs(6), 400);
    }
};

// The rules need no windows, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestMediaRules)
#include "tst_mediarules.moc"
