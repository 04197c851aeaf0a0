import QtQuick
import Vantik.DesignSystem
Window {
  id: root
  width: 80; height: 40; visible: true; color: "white"
  property bool rtl: false
  Item {
    anchors.fill: parent
    LayoutMirroring.enabled: root.rtl
    LayoutMirroring.childrenInherit: true
    Symbol { objectName: "forward"; x: 0; name: "chevron.forward"; size: 40; color: "#ff0000" }
    Symbol { objectName: "plain"; x: 40; name: "arrow.up.right"; size: 40; color: "#0000ff" }
  }
}
