// The path rules of the agent's local file tool and the remembered grants: cleaning the agent's
// path text, grant comparison across spellings, the directory a read remembers, the folders that
// are never remembered, and the grant list per user (newest first, 32 at most, kinds kept).
#include "core/KeyValueStore.h"
#include "localfiles/LocalGrants.h"
#include "localfiles/LocalPaths.h"

#include <QJsonDocument>
#include <QtTest>

using namespace lumova;
using namespace lumova::localfiles;

// Exercises the pure path functions of LocalPaths and LocalGrants with table rows, then the
// per-user grant list LocalFileGrants keeps in a KeyValueStore.
class TestLocalGrants : public QObject {
    Q_OBJECT

private slots:
    // Cleaning trims, removes one matching pair of quotes and trims inside them, and turns a file
    // URL into a path by decoding its percent escapes as UTF-8.
    void cleaning_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("trimmed") << "  /a/b  " << "/a/b";
        // Outer spaces trimmed, quotes removed, inner spaces trimmed: " \" /a/b \" " gives "/a/b".
        QTest::newRow("double quotes") << " \" /a/b \" " << "/a/b";
        QTest::newRow("single quotes") << "'/a/b'" << "/a/b";
        // Quotes are removed only as a matching pair; a double and a single quote are kept as
        // written.
        QTest::newRow("unmatched quotes stay") << "\"/a/b'" << "\"/a/b'";
        // One character cannot be both the opening and the closing quote, so it stays.
        QTest::newRow("a lone quote stays") << "\"" << "\"";
        QTest::newRow("file url") << "file:///Users/a/My%20Docs" << "/Users/a/My Docs";
        QTest::newRow("file url, UTF-8 escapes") << "file:///home/a/%E6%96%87%E6%A1%A3" << "/home/a/文档";
        // Quotes come off first, then the file URL is decoded.
        QTest::newRow("file url in quotes") << "'file:///tmp/x'" << "/tmp/x";
        QTest::newRow("broken escape: prefix only") << "file:///a/100%" << "/a/100%";
        QTest::newRow("broken escape: not hex") << "file:///a/%zz/b" << "/a/%zz/b";
        // %FF decodes to a byte that is not valid UTF-8, so the escape stays as written.
        QTest::newRow("broken escape: not UTF-8") << "file:///a/%FF" << "/a/%FF";
        // Percent escapes are decoded only in file URLs; a plain path keeps "%20".
        QTest::newRow("escapes outside file urls stay") << "/a/%20" << "/a/%20";
    }
    void cleaning() {
        QFETCH(QString, input);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanLocalPath(input), cleaned);
    }

    // Normalising turns backslashes into slashes, drops trailing slashes and lower-cases a leading
    // drive letter; "/" normalises to the empty string.
    void normalising_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalised");
        // Only the drive letter folds: "C:\\Users\\a\\docs\\" gives "c:/Users/a/docs", with
        // "Users" kept as is.
        QTest::newRow("backslashes") << "C:\\Users\\a\\docs\\" << "c:/Users/a/docs";
        QTest::newRow("trailing slashes") << "/Users/a/docs///" << "/Users/a/docs";
        QTest::newRow("root becomes empty") << "/" << "";
        QTest::newRow("drive letter lower-cased") << "D:/Work" << "d:/Work";
        // After cleaning, "/C:/x" starts with a slash, so the drive letter is not first and is not
        // lower-cased.
        QTest::newRow("file url with drive") << "file:///C:/x" << "/C:/x";
    }
    void normalising() {
        QFETCH(QString, input);
        QFETCH(QString, normalised);
        QCOMPARE(normalizeGrantPath(input), normalised);
    }

    // Grant comparison: equal spellings match, prefixes only at a separator, kinds respected.
    void granted_data() {
        // The grant goes through normalizeGrantPath in granted() while the path is passed raw, so
        // each row also exercises the cleaning of the asked path.
        QTest::addColumn<QString>("grant");
        QTest::addColumn<QString>("grantKind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("granted");
        QTest::newRow("inside") << "/Users/a/docs" << "read" << "/Users/a/docs/x/y.md" << "read" << true;
        QTest::newRow("the folder itself") << "/Users/a/docs" << "list" << "/Users/a/docs" << "list" << true;
        // A prefix counts only when it ends at a separator: "/Users/a/docs2" is not inside
        // "/Users/a/docs".
        QTest::newRow("docs2 is not docs") << "/Users/a/docs" << "read" << "/Users/a/docs2/z.md" << "read" << false;
        QTest::newRow("parent is not granted") << "/Users/a/docs" << "read" << "/Users/a" << "list" << false;
        QTest::newRow("backslashes") << "/Users/a/docs" << "read" << "\\Users\\a\\docs\\y.md" << "read" << true;
        QTest::newRow("trailing separators") << "/Users/a/docs/" << "list" << "/Users/a/docs//" << "list" << true;
        QTest::newRow("quotes") << "/Users/a/docs" << "read" << "\"/Users/a/docs/y.md\"" << "read" << true;
        QTest::newRow("file url") << "/Users/a/docs" << "read" << "file:///Users/a/docs/a%20b.md" << "read" << true;
        // "C:\\Work" normalises to "c:/Work", the same as the asked path after its drive letter
        // folds.
        QTest::newRow("drive letter case") << "C:\\Work" << "read" << "c:/Work/x.txt" << "read" << true;
        QTest::newRow("drive letter case, backslashes") << "c:/Work" << "read" << "C:\\Work\\x.txt" << "read" << true;
        // "work" differs from "Work" in a letter that is not the drive letter, so there is no
        // match.
        QTest::newRow("only the drive letter folds") << "C:\\Work" << "read" << "c:/work/x.txt" << "read" << false;
        // A path with a ".." component is refused as text, even where resolving it would land
        // inside the grant.
        QTest::newRow("dot-dot never matches") << "/Users/a/docs" << "read" << "/Users/a/docs/../.ssh/id_rsa" << "read" << false;
        QTest::newRow("backslash dot-dot never matches") << "/Users/a/docs" << "read" << "/Users/a/docs\\..\\x" << "read" << false;
        // Kinds are ordered: a read grant covers listings, but a list grant covers no reads.
        QTest::newRow("list grant: no reads") << "/Users/a/docs" << "list" << "/Users/a/docs/y.md" << "read" << false;
        QTest::newRow("list grant: listings below") << "/Users/a/docs" << "list" << "/Users/a/docs/sub" << "list" << true;
        QTest::newRow("read grant: listings too") << "/Users/a/docs" << "read" << "/Users/a/docs/sub" << "list" << true;
        // The empty path is never granted, although "/" normalises to it.
        QTest::newRow("empty path") << "/Users/a/docs" << "read" << "" << "read" << false;
    }
    void granted() {
        QFETCH(QString, grant);
        QFETCH(QString, grantKind);
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(bool, granted);
        QCOMPARE(isPathGranted(path, kind, {{normalizeGrantPath(grant), grantKind}}), granted);
    }

    // The folder remembered for an agreed read: the text before the last separator, with
    // backslashes made slashes.
    void parentOfRead_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::newRow("file") << "/home/a/docs/x.md" << "/home/a/docs";
        QTest::newRow("backslashes") << "C:\\a\\b.txt" << "C:/a";
        // The trailing slash is dropped first, so the parent of "/home/a/docs/" is "/home/a".
        QTest::newRow("trailing slash") << "/home/a/docs/" << "/home/a";
        // The parent of a top-level file is "/", not the empty string.
        QTest::newRow("top-level file") << "/x.txt" << "/";
        QTest::newRow("no separator") << "x.txt" << "x.txt";
        // The only slashes belong to the "://" of the URL, which is not cut, so the path comes
        // back whole.
        QTest::newRow("url prefix is not cut into") << "file://x" << "file://x";
        QTest::newRow("url with path") << "smb://host/share/f.txt" << "smb://host/share";
    }
    void parentOfRead() {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QCOMPARE(parentForGrant(path), parent);
    }

    // Folders never remembered as grants: the root, the empty path, drive roots, the home in each
    // given spelling, and any folder above it.
    void forbidden_data() {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("forbidden");
        QTest::newRow("root") << "/" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("drive root") << "C:\\" << true;
        QTest::newRow("drive root, lower case") << "d:" << true;
        QTest::newRow("home") << "/home/a" << true;
        QTest::newRow("home, other spelling") << "/home/a/" << true;
        QTest::newRow("canonical home") << "/data/users/a" << true;
        QTest::newRow("above home") << "/home" << true;
        QTest::newRow("inside home") << "/home/a/docs" << false;
        // "/home/ab" starts with "/home/a" but not at a separator, so it is neither the home nor
        // above it.
        QTest::newRow("beside home") << "/home/ab" << false;
        QTest::newRow("elsewhere") << "/srv/data" << false;
    }
    void forbidden() {
        QFETCH(QString, directory);
        QFETCH(bool, forbidden);
        // Two spellings of one home are passed, and matching either one forbids.
        QCOMPARE(isForbiddenGrant(directory, {"/home/a", "/data/users/a"}), forbidden);
    }

    // An extension is the lower-cased text from the last dot, with the dot; a dot file counts
    // whole, and a trailing dot or a non-letter in it yields none.
    void extensions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "a.TXT" << ".txt";
        QTest::newRow("last dot") << "a.tar.gz" << ".gz";
        QTest::newRow("dot file") << ".env" << ".env";
        QTest::newRow("none") << "Makefile" << "";
        QTest::newRow("trailing dot") << "a." << "";
        QTest::newRow("not letters") << "a.b-c" << "";
    }
    void extensions() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(extensionOf(name), extension);
    }

    // The list per user: newest first, an equal one not added twice, 32 at most (the 33rd pushes
    // out the oldest), a read grant upgrading a list grant in place.
    void rememberedList() {
        KeyValueStore kv{QString()};
        QString user = QStringLiteral("u1");
        // The user id is read through a reference to the local string, so reassigning user
        // switches accounts mid-test.
        LocalFileGrants grants(&kv, [&] { return user; });
        // 33 grants with trailing slashes: stored normalised, newest first, and the 33rd pushes
        // out "/d/1".
        for (int i = 1; i <= 33; ++i) grants.rememberGrant(QStringLiteral("/d/%1/").arg(i), "list");
        QList<Grant> list = grants.grants();
        QCOMPARE(list.size(), 32);
        QCOMPARE(list.first().path, QStringLiteral("/d/33"));
        QCOMPARE(list.last().path, QStringLiteral("/d/2"));
        QVERIFY(!grants.isPathGranted("/d/1", "list"));

        // An equal grant is not added again and keeps its place.
        grants.rememberGrant("/d/10", "list");  // present: nothing moves
        QCOMPARE(grants.grants().first().path, QStringLiteral("/d/33"));
        QVERIFY(!grants.isPathGranted("/d/10/x.txt", "read"));
        // A read grant on a remembered listing grant upgrades it in place.
        grants.rememberGrant("/d/10", "read");
        QVERIFY(grants.isPathGranted("/d/10/x.txt", "read"));
        grants.rememberGrant("/d/10", "list");  // no downgrade
        QVERIFY(grants.isPathGranted("/d/10/x.txt", "read"));

        // Another account on the same machine starts with nothing; revoking is per user.
        user = QStringLiteral("u2");
        QVERIFY(grants.grants().isEmpty());
        QVERIFY(!grants.isPathGranted("/d/10/x.txt", "read"));
        grants.rememberGrant("/e", "read");
        grants.revokeAllGrants();
        QVERIFY(grants.grants().isEmpty());
        user = QStringLiteral("u1");
        QCOMPARE(grants.grants().size(), 32);

        // Signed out: nothing granted, nothing remembered.
        user.clear();
        // With an empty user id, remembering does nothing.
        grants.rememberGrant("/f", "read");
        QVERIFY(grants.grants().isEmpty());

        // Clearing the application's data removes every user's grants.
        grants.clearAll();
        // clearAll removes the store key itself, with every user's grants in it.
        QVERIFY(!kv.contains(QString::fromLatin1(LocalFileGrants::kKey)));
    }

    // The stored value must be a JSON object mapping user ids to arrays of path-and-kind objects;
    // any other shape reads as no grants.
    void unreadableContentIsNoGrants_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "{oops";
        QTest::newRow("a plain list") << "[\"/d\"]";
        QTest::newRow("wrong member types") << "{\"u1\": \"/d\"}";
        // An entry without a path, or one that is not an object, is not a grant; with none left,
        // the list is empty.
        QTest::newRow("entries without paths") << "{\"u1\": [{\"kind\": \"read\"}, 3]}";
    }
    void unreadableContentIsNoGrants() {
        QFETCH(QString, stored);
        KeyValueStore kv{QString()};
        kv.setItem(QString::fromLatin1(LocalFileGrants::kKey), stored);
        LocalFileGrants grants(&kv, [] { return QStringLiteral("u1"); });
        QVERIFY(grants.grants().isEmpty());
        grants.rememberGrant("/d", "read");  // and a new grant replaces the unreadable value
        // Grants compare equal by path and kind.
        QCOMPARE(grants.grants(), (QList<Grant>{{"/d", "read"}}));
    }
};

QTEST_GUILESS_MAIN(TestLocalGrants)
#include "tst_localgrants.moc"
