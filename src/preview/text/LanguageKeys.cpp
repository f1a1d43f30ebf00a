/*
 * Maps file extensions, base names, MIME types and fenced-code words to language keys through four
 * static hash tables. Each table is built once, on first use, from rows that pair a key with a
 * space-separated list of names. languageKeyFor tries the tables in a fixed order and falls back
 * to "none". fenceLanguageKey tries the alias table, then the extension table, and otherwise keeps
 * the word. Lookups are exact: callers pass lower-case extensions and base names, while the MIME
 * and fence lookups lower-case their input themselves.
 */
#include "LanguageKeys.h"

#include <QHash>
#include <QStringList>

namespace lumova::preview {

namespace {

using Table = QHash<QString, QString>;

// "key: a b c" lines → a→key, b→key, c→key.
Table buildTable(std::initializer_list<std::pair<const char*, const char*>> rows) {
    Table t;
    // Every name maps to its row's key. A name listed in two rows ends up with the later row's
    // key, because insert replaces the earlier entry. SkipEmptyParts keeps doubled or leading
    // spaces from producing empty names.
    for (const auto& [key, names] : rows)
        for (const QString& n : QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            t.insert(n, QString::fromLatin1(key));
    return t;
}

const Table& extensionTable() {
    // A function-local static, initialised once on the first call even with concurrent callers,
    // and then shared for the rest of the run; the other tables follow the same pattern.
    static const Table t = buildTable({
        {"javascript", "js mjs cjs"}, {"typescript", "ts"}, {"tsx", "tsx"}, {"jsx", "jsx"},
        {"markup", "html htm vue xml svelte astro"}, {"css", "css"}, {"scss", "scss"},
        {"less", "less"}, {"json", "json jsonc ipynb jsonl ndjson"}, {"json5", "json5"},
        {"toml", "toml"}, {"ini", "ini"}, {"properties", "properties"}, {"protobuf", "proto"},
        {"hcl", "tf tfvars hcl"}, {"latex", "tex latex bib"}, {"dot", "gv"}, {"http", "http"},
        {"python", "py"}, {"java", "java"}, {"cpp", "cpp hpp"}, {"c", "c h"}, {"csharp", "cs"},
        {"go", "go"}, {"rust", "rs"}, {"ruby", "rb"}, {"swift", "swift"}, {"kotlin", "kt kts"},
        {"scala", "scala"}, {"lua", "lua"}, {"r", "r"}, {"dart", "dart"}, {"elm", "elm"},
        {"elixir", "ex exs"}, {"clojure", "clj cljs"}, {"erlang", "erl hrl"},
        {"fsharp", "fs fsx"}, {"haskell", "hs lhs"}, {"sql", "sql"}, {"bash", "sh bash zsh fish"},
        {"powershell", "ps1"}, {"batch", "bat cmd"}, {"docker", "dockerfile"},
        {"nginx", "nginxconf"}, {"groovy", "gradle"}, {"graphql", "graphql gql"},
        {"yaml", "yaml yml"}, {"diff", "diff patch"}, {"php", "php"}, {"markdown", "md markdown"},
    });
    return t;
}

const Table& baseNameTable() {
    // Matched against the whole lower-cased base name, so "go.mod" hits here. Names mapped to
    // "none" are returned by languageKeyFor as they are, so those files stay plain rather than
    // falling through to the MIME table.
    static const Table t = buildTable({
        {"docker", "dockerfile"}, {"makefile", "makefile"},
        {"ruby", "gemfile rakefile vagrantfile brewfile podfile"}, {"bash", "procfile"},
        {"groovy", "jenkinsfile"}, {"go", "go.mod go.sum"}, {"toml", "cargo.toml cargo.lock"},
        {"ignore", ".dockerignore"}, {"editorconfig", ".editorconfig"},
        {"json", ".prettierrc .eslintrc .stylelintrc"},
        {"markdown", "readme changelog changes history"},
        {"none", ".gitignore .npmrc .yarnrc .pnpmrc .browserslistrc license licence copying notice "
                 "authors contributors codeowners"},
    });
    return t;
}

const Table& mimeTable() {
    // Keys are lower-case, and languageKeyForMimeType lower-cases its argument, so "Text/HTML"
    // still finds markup.
    static const Table t = buildTable({
        {"markdown", "text/markdown"}, {"markup", "text/html application/xml text/xml"},
        {"json", "application/json application/x-ipynb+json application/x-ndjson"},
        {"json5", "application/json5"},
        {"yaml", "application/yaml application/x-yaml text/yaml"},
        {"javascript", "application/javascript application/x-javascript text/javascript"},
        {"typescript", "application/typescript application/x-typescript text/typescript"},
        {"sql", "application/sql"}, {"bash", "application/x-sh"},
        {"graphql", "application/graphql"}, {"php", "application/x-httpd-php"},
        {"latex", "application/x-tex text/x-bibtex"}, {"http", "message/http"},
        {"hcl", "text/x-hcl"}, {"protobuf", "text/x-protobuf"}, {"dot", "text/vnd.graphviz"},
        {"css", "text/css"},
        {"none", "text/calendar text/vcard application/x-pem-file application/x-x509-ca-cert "
                 "application/pkix-cert"},
    });
    return t;
}

// Names that fenced code uses besides the keys themselves and the file extensions above.
const Table& fenceAliasTable() {
    // fenceLanguageKey consults this table before extensionTable, so a word present in both
    // resolves to this table's key.
    static const Table t = buildTable({
        {"javascript", "javascript js node nodejs ecmascript es6 mjs cjs"},
        {"typescript", "typescript ts"},
        {"python", "python py py3 python3 python2 gyp ipython"},
        {"yaml", "yaml yml"},
        {"bash", "bash sh shell zsh fish ksh console shellsession shell-session terminal"},
        {"markup", "markup html htm xml xhtml svg vue svelte astro rss atom mathml"},
        {"cpp", "cpp c++ cc cxx hpp hh hxx h++ ino arduino"},
        {"c", "c h"},
        {"csharp", "csharp c# cs dotnet"},
        {"go", "go golang"},
        {"rust", "rust rs"},
        {"ruby", "ruby rb jruby gemspec podspec"},
        {"kotlin", "kotlin kt kts"},
        {"powershell", "powershell ps1 pwsh ps psm1"},
        {"batch", "batch bat cmd"},
        {"docker", "docker dockerfile containerfile"},
        {"makefile", "makefile make mk mak gnumakefile"},
        {"markdown", "markdown md mkd mdown"},
        {"json", "json jsonc jsonl ndjson geojson ipynb webmanifest"},
        {"json5", "json5"},
        {"sql", "sql mysql postgresql postgres psql pgsql plsql sqlite tsql mssql mariadb"},
        {"hcl", "hcl tf tfvars terraform"},
        {"latex", "latex tex bib bibtex context"},
        {"dot", "dot gv graphviz"},
        {"protobuf", "protobuf proto"},
        {"graphql", "graphql gql"},
        {"diff", "diff patch udiff"},
        {"haskell", "haskell hs lhs"},
        {"elixir", "elixir ex exs"},
        {"erlang", "erlang erl hrl"},
        {"clojure", "clojure clj cljs cljc edn"},
        {"fsharp", "fsharp f# fs fsx fsi"},
        {"groovy", "groovy gradle jenkinsfile"},
        {"nginx", "nginx nginxconf"},
        {"ini", "ini cfg conf dosini"},
        {"toml", "toml"},
        {"properties", "properties"},
        {"scss", "scss sass"},
        {"less", "less"},
        {"css", "css"},
        {"jsx", "jsx"},
        {"tsx", "tsx"},
        {"php", "php php3 php4 php5 php7 php8"},
        {"java", "java"},
        {"scala", "scala sc"},
        {"swift", "swift"},
        {"lua", "lua"},
        {"r", "r rlang"},
        {"dart", "dart"},
        {"elm", "elm"},
        {"http", "http https"},
        {"editorconfig", "editorconfig"},
        {"ignore", "ignore gitignore dockerignore"},
    });
    return t;
}

}  // namespace

QString fenceLanguageKey(const QString& fenceLanguage) {
    // Example: " C++ " trims and lower-cases to "c++", which the alias table maps to "cpp". "Foo"
    // matches neither table and comes back as "foo".
    const QString word = fenceLanguage.trimmed().toLower();
    // A blank or whitespace-only word is plain text.
    if (word.isEmpty()) return QStringLiteral("none");
    QString k = fenceAliasTable().value(word);
    if (k.isEmpty()) k = extensionTable().value(word);
    return k.isEmpty() ? word : k;
}

QString languageKeyForExtension(const QString& extension) {
    // There is no case folding here or in the base-name lookup: "PY" gives "", so callers must
    // pass lower-case text.
    return extensionTable().value(extension);
}
QString languageKeyForBaseName(const QString& lowerBaseName) {
    return baseNameTable().value(lowerBaseName);
}
QString languageKeyForMimeType(const QString& mimeType) {
    return mimeTable().value(mimeType.toLower());
}

QString lowerBaseName(const QString& name) {
    // lastIndexOf gives -1 for a missing separator, so with neither separator present cut is -1
    // and mid(0) keeps the whole name. "src\App/Makefile" cuts at the "/" and yields "makefile".
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1).toLower();
}

QString languageKeyFor(const QString& name, const QString& extension, const QString& mimeType) {
    // An empty or unknown extension falls through to the name checks instead of ending the search.
    if (!extension.isEmpty()) {
        const QString k = languageKeyForExtension(extension);
        if (!k.isEmpty()) return k;
    }
    const QString base = lowerBaseName(name);
    QString k = languageKeyForBaseName(base);
    if (!k.isEmpty()) return k;
    // Example: "Dockerfile.dev" (extension "dev", unknown) misses the whole-name lookup, then its
    // stem "dockerfile" maps to "docker". dot > 0 skips the stem step for names starting with ".",
    // whose stem would be empty.
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        k = languageKeyForBaseName(base.left(dot));
        if (!k.isEmpty()) return k;
    }
    k = languageKeyForMimeType(mimeType);
    // With no hit in any table the file is plain text.
    return k.isEmpty() ? QStringLiteral("none") : k;
}

bool isEagerGrammar(const QString& key) {
    // Keys answered false, along with the empty key.
    static const QStringList lazy = {QStringLiteral("jsx"), QStringLiteral("scss"),
                                     QStringLiteral("less"), QStringLiteral("diff"),
                                     QStringLiteral("c"), QStringLiteral("none"),
                                     QStringLiteral("markdown")};
    return !key.isEmpty() && !lazy.contains(key);
}

}  // namespace lumova::preview
