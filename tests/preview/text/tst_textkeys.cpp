// Language keys, the fence-language aliases and the renderer's match rule.
#include "preview/engine/PreviewFile.h"
#include "preview/text/Highlighter.h"
#include "preview/text/LanguageKeys.h"
#include "preview/text/TextRenderer.h"

#include <QtTest>

using namespace lumova::preview;

class TestTextKeys : public QObject {
    Q_OBJECT
private slots:
    // The name may be a bare file name or a path; the extension is derived from it in
    // languageKey().
    void languageKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("key");
        QTest::newRow("js") << "a.mjs" << "" << "javascript";
        QTest::newRow("ts is code") << "main.ts" << "" << "typescript";
        QTest::newRow("tsx") << "App.tsx" << "" << "tsx";
        // Single-file components are highlighted as markup rather than as a script language.
        QTest::newRow("vue is markup") << "x.vue" << "" << "markup";
        QTest::newRow("ipynb is json") << "n.ipynb" << "" << "json";
        QTest::newRow("tfvars") << "prod.tfvars" << "" << "hcl";
        QTest::newRow("bib") << "refs.bib" << "" << "latex";
        QTest::newRow("h is c") << "x.h" << "" << "c";
        QTest::newRow("hpp is cpp") << "x.hpp" << "" << "cpp";
        QTest::newRow("fish") << "conf.fish" << "" << "bash";
        QTest::newRow("cmd") << "run.cmd" << "" << "batch";
        QTest::newRow("gradle") << "build.gradle" << "" << "groovy";
        QTest::newRow("patch") << "fix.patch" << "" << "diff";
        // A real extension is checked before well-known file names: Dockerfile.md is Markdown, not
        // Docker.
        QTest::newRow("extension wins over name") << "Dockerfile.md" << "" << "markdown";
        QTest::newRow("Dockerfile") << "Dockerfile" << "" << "docker";
        QTest::newRow("dockerfile ext") << "web.dockerfile" << "" << "docker";
        QTest::newRow("Makefile") << "src/Makefile" << "" << "makefile";
        // Backslash separators are honoured, so the base name Gemfile is found and maps to ruby.
        QTest::newRow("windows path") << "C:\\x\\Gemfile" << "" << "ruby";
        QTest::newRow("Procfile") << "Procfile" << "" << "bash";
        QTest::newRow("go.mod") << "go.mod" << "" << "go";
        QTest::newRow("Cargo.lock") << "Cargo.lock" << "" << "toml";
        // Dot-files are matched by their whole name, and .gitignore has no grammar of its own.
        QTest::newRow(".dockerignore") << ".dockerignore" << "" << "ignore";
        QTest::newRow(".eslintrc") << ".eslintrc" << "" << "json";
        QTest::newRow(".gitignore plain") << ".gitignore" << "" << "none";
        // README and CHANGELOG stems make .txt and .rst files Markdown, while LICENSE stays plain
        // with or without an extension.
        QTest::newRow("README.txt by stem") << "README.txt" << "" << "markdown";
        QTest::newRow("CHANGELOG.rst by stem") << "CHANGELOG.rst" << "" << "markdown";
        QTest::newRow("LICENSE.txt plain") << "LICENSE.txt" << "" << "none";
        QTest::newRow("LICENSE plain") << "LICENSE" << "" << "none";
        QTest::newRow("mime markdown") << "notes" << "text/markdown" << "markdown";
        // The mime type is matched case-insensitively.
        QTest::newRow("mime upper case") << "data" << "Application/JSON" << "json";
        QTest::newRow("mime http") << "req" << "message/http" << "http";
        // A PEM mime type is taken as plain text with no highlighting.
        QTest::newRow("mime pem") << "key" << "application/x-pem-file" << "none";
        QTest::newRow("txt") << "notes.txt" << "text/plain" << "none";
        QTest::newRow("csv") << "t.csv" << "text/csv" << "none";
        QTest::newRow("unknown") << "blob" << "" << "none";
    }
    void languageKey() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, key);
        // languageKeyFor receives the extension separately, so extensionOfName must split it the
        // same way for paths and dot-files.
        QCOMPARE(languageKeyFor(name, extensionOfName(name), mime), key);
    }

    // taken says whether the text renderer claims the file, based on its name and mime.
    void matchRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("taken");
        // The upper-case extension CSV still matches, so the extension check ignores case.
        QTest::newRow("csv") << "notes.CSV" << "" << true;
        QTest::newRow("tsv by mime") << "t.tsv" << "text/tab-separated-values" << true;
        // Extension-less names such as README, Makefile and .prettierrc are claimed by name alone.
        QTest::newRow("README") << "README" << "" << true;
        QTest::newRow("LICENSE.txt") << "LICENSE.txt" << "" << true;
        QTest::newRow("AUTHORS.md") << "AUTHORS.md" << "" << true;
        QTest::newRow("Makefile") << "Makefile" << "" << true;
        QTest::newRow(".prettierrc") << ".prettierrc" << "" << true;
        // With a name that says nothing, the toml mime alone is enough.
        QTest::newRow("toml mime") << "x" << "application/toml" << true;
        // XML-based svg and the binary document formats are left to other renderers.
        QTest::newRow("svg") << "a.svg" << "image/svg+xml" << false;
        QTest::newRow("pdf") << "a.pdf" << "application/pdf" << false;
        QTest::newRow("psd") << "a.psd" << "image/vnd.adobe.photoshop" << false;
        QTest::newRow("xlsx") << "a.xlsx" << "" << false;
    }
    void matchRule() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, taken);
        // Every row uses the same one-byte content, so only name and mime differ between rows.
        QCOMPARE(textRendererMatches(PreviewFile::fromBytes("x", name, mime)), taken);
    }

    // Fence words as agents write them highlight like their full names.
    void fenceAliases_data() {
        QTest::addColumn<QString>("fence");
        QTest::addColumn<QString>("key");
        // The rows show that fence words are matched case-insensitively (Python3, XML) and trimmed
        // (" JSON "), that an empty fence is "none", and that an unknown word such as brainfuck
        // comes back unchanged.
        const std::pair<const char*, const char*> rows[] = {
            {"py", "python"}, {"Python3", "python"}, {"js", "javascript"}, {"node", "javascript"},
            {"ts", "typescript"}, {"yml", "yaml"}, {"sh", "bash"}, {"shell", "bash"},
            {"zsh", "bash"}, {"console", "bash"}, {"html", "markup"}, {"XML", "markup"},
            {"svg", "markup"}, {"c++", "cpp"}, {"cc", "cpp"}, {"golang", "go"}, {"rs", "rust"},
            {"rb", "ruby"}, {"kt", "kotlin"}, {"c#", "csharp"}, {"cs", "csharp"},
            {"ps1", "powershell"}, {"pwsh", "powershell"}, {"dockerfile", "docker"},
            {"md", "markdown"}, {"jsonc", "json"}, {"tf", "hcl"}, {"proto", "protobuf"},
            {"gql", "graphql"}, {"tex", "latex"}, {"patch", "diff"}, {"make", "makefile"},
            {"mysql", "sql"}, {"postgresql", "sql"}, {"hs", "haskell"}, {"f#", "fsharp"},
            {"ex", "elixir"}, {" JSON ", "json"}, {"", "none"}, {"brainfuck", "brainfuck"},
        };
        // The fence word doubles as the row tag, including the empty one.
        for (const auto& [fence, key] : rows) QTest::newRow(fence) << fence << key;
    }
    void fenceAliases() {
        QFETCH(QString, fence);
        QFETCH(QString, key);
        QCOMPARE(fenceLanguageKey(fence), key);
    }
    // Every bundled grammar is reachable under its own key.
    void grammarKeysAreTheirOwnAlias() {
        // Each grammar the highlighter reports must map to itself, so no alias can shadow a real
        // grammar key.
        for (const QString& key : Highlighter::instance().availableLanguages())
            QCOMPARE(fenceLanguageKey(key), key);
    }
};

QTEST_GUILESS_MAIN(TestTextKeys)
#include "tst_textkeys.moc"
