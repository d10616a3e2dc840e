/*
 * Translates the element that lists the views between XML and dictionaries, for every metafile
 * once the handler is registered. Reading is lenient: unknown children are logged and skipped, and
 * views that yield nothing are dropped. Elements and dictionaries of other kinds, and the
 * description of a view's decoder, go to the base class.
 */
#include "builtin/input/multi_view_xml.h"

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/xml/detail/value_forms.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/metafile.h"

namespace {

void warnOfChild(const XmlNode* child, const char* parent) {
  ov_dbg()->warning("MultiView: invalid child '%s' tag in node '%s'", child->nameValue().utf8().c_str(), parent);
}

class XmlMultiView final : public XmlTrans {
 public:
  void XmlToAny(const XmlNode* node, Any& value) override {
    // Another element leaves the value untouched.
    if (!node->hasName(kMultiViewElement)) return;
    value = AnyDict();
    XmlToDict(node, value.asDict());
  }

  void XmlToDict(const XmlNode* node, AnyDict& dict) override {
    if (!node->hasName(kMultiViewElement)) return XmlTrans::XmlToDict(node, dict);
    dict.clear();
    for (const XmlNode* child : node->children()) {
      if (child->hasName("views")) {
        dict.set("views", _readViews(child));
      } else {
        ov_dbg()->warning("MultiView: invalid child tag '%s'", child->nameValue().utf8().c_str());
      }
    }
  }

  // The base's AnyToXml brings every dictionary here.
  void DictToXml(const AnyDict& dict, XmlNode* node) override {
    if (dict[kClassKey] != kMultiViewElement) return XmlTrans::DictToXml(dict, node);
    node->setName(kMultiViewElement);
    OV_ASSERT(!dict.getVector("views").empty());
    XmlNode* list = addXmlElement(node, "views");
    for (const Any& view : dict.getVector("views")) _writeView(view.asDict(), addXmlElement(list, "view"));
  }

 private:
  AnyVector _readViews(const XmlNode* list) {
    AnyVector views;
    for (const XmlNode* child : list->children()) {
      if (!child->hasName("view")) {
        warnOfChild(child, "views");
      } else if (AnyDict view = _readView(child); !view.empty()) {
        // A view with neither a text src nor a known child yields an empty dictionary and is left
        // out, so later views move up.
        views.append(std::move(view));
      }
    }
    return views;
  }

  AnyDict _readView(const XmlNode* node) {
    AnyDict view;
    const Any& src = node->getAttr("src");
    if (src.isText()) view.set("filename", src);
    for (const XmlNode* child : node->children()) {
      if (child->hasName("filename")) {
        if (src.isText()) ov_log()->warning("Multiview: 'filename' tag found - overriding 'src' atribute");
        // The child wins over the attribute, and of several such children the last one counts.
        view.set("filename", child->rawData().toWString());
      } else if (child->hasName("decoder")) {
        // The qualified call goes straight to the base, which fills the dictionary just stored in
        // the view.
        XmlTrans::XmlToDict(child, view.set("decoder", AnyDict()).asDict());
      } else {
        warnOfChild(child, "view");
      }
    }
    return view;
  }

  void _writeView(const AnyDict& view, XmlNode* node) {
    node->setAttr("src", view["filename"]);
    if (!view["decoder"].isDict()) return;
    XmlNode* decoder = addXmlElement(node);
    XmlTrans::DictToXml(view.getDict("decoder"), decoder);
    // Set last, so that the element is called "decoder" whatever name the base gave it while
    // writing.
    decoder->setName("decoder");
  }
};

}  // namespace

void registerMultiViewHandler() {
  // Static because the registry is given its address, which has to outlive this call; repeated
  // calls pass the same object.
  static XmlMultiView handler;
  OvMetafile::registerHandler(kMultiViewElement, &handler);
}
