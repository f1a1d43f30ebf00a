// Loaded by tst_uipolicy: every way out of the views, allowed and not.
import QtQuick
Item {
    id: root
    required property url allowed
    required property url other
    required property url insideFile
    required property url outsideFile
    property string xhrAllowed: "pending"
    property string xhrOther: "pending"
    property var opened: []

    function fetch(url, done) {
        const xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE) done(xhr.status + ":" + xhr.responseText)
        }
        xhr.open("GET", url)
        xhr.send()
    }
    Component.onCompleted: {
        fetch(root.allowed + "/data.txt", r => xhrAllowed = r)
        fetch(root.other + "/data.txt", r => xhrOther = r)
        Qt.openUrlExternally("file:///etc/passwd")
        Qt.openUrlExternally("smb://files.example/share")
        Qt.openUrlExternally(root.insideFile)
    }

    Image { objectName: "allowedImage"; source: root.allowed + "/pic.png" }
    Image { objectName: "otherImage"; source: root.other + "/pic.png" }
    Image { objectName: "evilImage"; source: "http://evil.example/pic.png" }
    Image { objectName: "insideImage"; source: root.insideFile }
    Image { objectName: "outsideImage"; source: root.outsideFile }
    Image { objectName: "dataImage"; source: "data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'/>" }
    Loader { objectName: "remoteLoader"; source: root.other + "/Evil.qml" }
    Loader { objectName: "allowedOriginLoader"; source: root.allowed + "/Evil.qml" }
    Loader { objectName: "localLoader"; source: root.insideQml }
    property url insideQml: ""
}
