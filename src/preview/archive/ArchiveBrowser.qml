// The browser of RAR, 7z, TAR, GZIP, BZIP2, XZ and JAR archives (and any other the library reads).
ArchiveBrowserView {
    kind: "archive"
}
