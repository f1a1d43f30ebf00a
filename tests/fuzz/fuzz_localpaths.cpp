// libFuzzer target: the path text the agent sends to the local file tool. Cleaning, grant
// normalisation, the grant comparison, the folder a read remembers and the extension rule must
// hold their shape for any text.
#include "FuzzSupport.h"
#include "localfiles/LocalPaths.h"

using namespace lumova::localfiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = lumova::fuzz::text(data, size);
    const QString cleaned = cleanLocalPath(path);
    if (cleaned.size() > path.size()) abort();  // decoding never grows the text
    const QString grant = normalizeGrantPath(path);
    if (grant.contains(u'\\') || grant.endsWith(u'/')) abort();
    const QString parent = parentForGrant(grant);
    if (parent.size() > grant.size() + 1) abort();
    // A path covers itself unless it has a "." or ".." component; a grant never covers a path
    // with one.
    const bool dotted = hasDotComponent(grant);
    if (!grant.isEmpty() && grantCovers(grant, grant) == dotted) abort();
    if (grantCovers(parent, grant + QStringLiteral("/../x"))) abort();
    const QString ext = extensionOf(nameOfPath(cleaned));
    if (!ext.isEmpty() && (!ext.startsWith(u'.') || ext.size() < 2)) abort();
    isForbiddenGrant(grant, {QStringLiteral("/home/u"), parent});
    expandHome(cleaned, QStringLiteral("/home/u"));
    return 0;
}
