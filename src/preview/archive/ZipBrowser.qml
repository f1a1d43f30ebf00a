// The browser of ZIP archives.
ArchiveBrowserView {
    kind: "zip"
}
