import QtQuick
import QtWebEngine
import Vantik.DesignSystem
import Vantik.Email
import Vantik.MailReader

// The reader's web view, loaded by address with the first mail shown: its imports bring in the
// web engine and the reader's hooks into it (Vantik.MailReader, a plugin). Scripts off, an
// off-the-record profile of its own, the page served and every request filtered and every
// navigation decided by the reader's MailContent through MailGuard; pop-ups never open. The page
// is loaded on the first update and again only when its text changes.
Item {
    id: page

    required property MailWebView reader
    readonly property alias view: web
    readonly property real pageHeight: web.contentsSize.height

    function show() {
        const content = page.reader.content
        if (!content.differs(page.reader.html))
            return
        page.reader.loaded = false
        page.reader.fallback = false
        content.expectLoad()
        web.url = content.publish(page.reader.html)
    }
    Connections {
        target: page.reader
        function onHtmlChanged() { page.show() }
    }
    Component.onCompleted: show()

    // Before the profile: the first guard tells the engine about the attachment scheme.
    MailGuard {
        id: guard
        content: page.reader.content
        profile: profile
    }

    WebEngineProfile {
        id: profile
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
        persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
    }

    WebEngineView {
        id: web
        anchors.fill: parent
        profile: profile
        backgroundColor: "transparent"
        Accessible.name: Texts.t("emailReader")
        settings.javascriptEnabled: false
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.autoLoadIconsForPage: false
        settings.pluginsEnabled: false
        settings.webGLEnabled: false
        settings.pdfViewerEnabled: false
        settings.dnsPrefetchEnabled: false
        settings.focusOnNavigationEnabled: false
        onNavigationRequested: request => guard.decide(request)
        onNewWindowRequested: request => guard.newWindow(request)
        onLoadingChanged: info => {
            if (info.status === WebEngineView.LoadFailedStatus && page.reader.content.isPage(info.url))
                page.reader.giveUp()
            else if (info.status === WebEngineView.LoadSucceededStatus || info.status === WebEngineView.LoadFailedStatus) {
                page.reader.loaded = true
                page.reader.pageLoaded()
            }
        }
        // No context menu: it would offer reload, back and "open link".
        onContextMenuRequested: request => request.accepted = true
        onRenderProcessTerminated: (status, code) => page.reader.giveUp()
    }
}
