import QtQuick
import QtWebEngine
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The reader alone, fed any page (also one the sanitiser never saw), with a way for the test
// to measure the page from the engine's isolated world (the page's own scripts stay off).
AppWindow {
    id: host

    required property EmailModel model
    property string html
    property var measured: null
    readonly property alias reader: reader

    visible: true
    width: 900
    height: 700
    title: "Mail reader"

    function measure(script) {
        host.measured = null
        reader.view.runJavaScript(script, WebEngineScript.ApplicationWorld, result => host.measured = result)
    }

    MailWebView {
        id: reader
        anchors.fill: parent
        thread: host.model.reader
        html: host.html
    }
}
