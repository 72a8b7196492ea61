#include "presentation/HtmlWindow.win32.h"

// clang-format off
#include <windows.h>
#include <ole2.h>
#include <oleidl.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <mshtmdid.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "actions/ActionContext.h"
#include "core/Exceptions.h"
#include "platform/win32/ComOwners.win32.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/InformationNavigation.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::presentation {

namespace {

namespace w = platform::win32;

constexpr UINT kRunPostedMessage = WM_APP + 41;
constexpr int kHeaderLabelHeight = 30;
constexpr int kButtonWidth = 75, kButtonHeight = 25, kButtonMargin = 8;
constexpr COLORREF kGradientFrom = RGB(0, 64, 128);
constexpr COLORREF kGradientTo = RGB(166, 202, 240);  // sky blue

// The HTML engine itself; the browser control can exist without it and then shows nothing.
constexpr CLSID kHtmlDocumentClass = {
    0x25336920, 0x03F9, 0x11cf, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

std::string FromBstr(BSTR text) {
  return text ? w::WideToUtf8(std::wstring_view(text, SysStringLen(text))) : std::string();
}

// The text of an event argument that may come by reference.
std::string VariantText(const VARIANTARG& arg) {
  const VARIANT* v = &arg;
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  if (v->vt == VT_BSTR) return FromBstr(v->bstrVal);
  if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal) return FromBstr(*v->pbstrVal);
  return {};
}

bool SameObject(IUnknown* a, IUnknown* b) {
  if (!a || !b) return false;
  w::com_ptr<IUnknown> ua, ub;
  if (FAILED(a->QueryInterface(IID_IUnknown, ua.put_void())) ||
      FAILED(b->QueryInterface(IID_IUnknown, ub.put_void())))
    return false;
  return ua.get() == ub.get();
}

}  // namespace

// The container's side of the browser control: client site, in-place site and frame, the
// document host's user-interface handler and the browser's event sink, in one COM object with
// one reference count. It outlives the window if the control holds on to it: Detach cuts the
// way back.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDocHostUIHandler,
                          public IDispatch {
 public:
  struct Events {
    // True: cancel. `postsData`: the navigation would send a form.
    std::function<bool(const std::string& url, bool topLevel, bool postsData)> beforeNavigate;
    // `context`: the address of the document that asked for the window.
    std::function<void(const std::string& url, const std::string& context, bool userInitiated)>
        newWindow;
    std::function<void(const std::string& url, bool topLevel)> navigateComplete;
    std::function<void(bool topLevel)> documentComplete;
    std::function<void(const std::string& title)> titleChange;
    std::function<bool()> contextMenuAllowed;
    std::function<bool()> scrollbars;
    // The control's download settings (DLCTL_ flags); none: the control's own defaults.
    std::function<long()> downloadControl;
  };

  BrowserSite(HWND window, RECT area, Events events)
      : window_(window), area_(area), events_(std::move(events)) {}

  void Detach() {
    window_ = nullptr;
    events_ = {};
    topLevel_ = nullptr;
    active_.reset();
  }
  void SetTopLevel(IUnknown* browser) { topLevel_ = browser; }
  void SetArea(RECT area) { area_ = area; }
  IOleInPlaceActiveObject* ActiveObject() const { return active_.get(); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
      *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IDocHostUIHandler)
      *out = static_cast<IDocHostUIHandler*>(this);
    else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
      *out = static_cast<IDispatch*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the in-place site and the frame)
  STDMETHODIMP GetWindow(HWND* out) override {
    if (!out) return E_POINTER;
    *out = window_;
    return window_ ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return window_ ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    if (!frame || !document || !position || !clip || !info) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;
    *position = area_;
    *clip = area_;
    info->fMDIApp = FALSE;
    info->hwndFrame = window_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow / IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    if (object) object->AddRef();
    active_.reset();
    if (object) *active_.put() = object;
    return S_OK;
  }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    // S_OK: the host has "shown" its menu, which is none; S_FALSE: the browser shows its own.
    return events_.contextMenuAllowed && events_.contextMenuAllowed() ? S_FALSE : S_OK;
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_POINTER;
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
    if (events_.scrollbars && !events_.scrollbars()) info->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  // EnableModeless is IOleInPlaceFrame's above, with the same signature.
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key) *key = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }

  // IDispatch: the browser's events (and the ambient properties, which we leave to defaults)
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    // Nothing may leave an event: the browser is not ours to unwind through.
    try {
      if (id == DISPID_AMBIENT_DLCONTROL) {
        if (!window_ || !events_.downloadControl || !result) return DISP_E_MEMBERNOTFOUND;
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = events_.downloadControl();
        return S_OK;
      }
      return Dispatch(id, params);
    } catch (...) {
      return S_OK;
    }
  }

 private:
  ~BrowserSite() = default;

  bool IsTopLevel(const VARIANTARG& frame) const {
    return frame.vt == VT_DISPATCH && SameObject(frame.pdispVal, topLevel_);
  }

  HRESULT Dispatch(DISPID id, DISPPARAMS* params) {
    if (!window_) return S_OK;
    // The event's parameters by their place in its declaration; rgvarg holds them last first.
    const auto arg = [params](UINT index) -> const VARIANTARG* {
      if (!params || index >= params->cArgs) return nullptr;
      return &params->rgvarg[params->cArgs - 1 - index];
    };
    switch (id) {
      case DISPID_BEFORENAVIGATE2: {
        const VARIANTARG* frame = arg(0);
        const VARIANTARG* url = arg(1);
        const VARIANTARG* postData = arg(4);
        const VARIANTARG* cancel = arg(6);
        if (!frame || !url || !cancel || cancel->vt != (VT_BOOL | VT_BYREF)) return S_OK;
        bool posts = false;
        if (postData) {
          const VARIANT* v = postData;
          if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
          posts = (v->vt & VT_ARRAY) != 0;
        }
        if (events_.beforeNavigate &&
            events_.beforeNavigate(VariantText(*url), IsTopLevel(*frame), posts))
          *cancel->pboolVal = VARIANT_TRUE;
        return S_OK;
      }
      case DISPID_NEWWINDOW3: {
        // (IDispatch** ppDisp, VARIANT_BOOL* Cancel, DWORD dwFlags, BSTR context, BSTR url)
        const VARIANTARG* cancel = arg(1);
        const VARIANTARG* flags = arg(2);
        const VARIANTARG* context = arg(3);
        const VARIANTARG* url = arg(4);
        if (!cancel || cancel->vt != (VT_BOOL | VT_BYREF) || !url) return S_OK;
        *cancel->pboolVal = VARIANT_TRUE;
        constexpr ULONG kUserInitiated = 0x2;  // NWMF_USERINITIATED
        const bool user = flags && (flags->vt == VT_I4 || flags->vt == VT_UI4) &&
                          (static_cast<ULONG>(flags->lVal) & kUserInitiated);
        // No context is no evidence of where the request came from: it is judged as a stranger's.
        if (events_.newWindow)
          events_.newWindow(VariantText(*url), context ? VariantText(*context) : std::string(),
                            user);
        return S_OK;
      }
      case DISPID_NAVIGATECOMPLETE2: {
        const VARIANTARG* frame = arg(0);
        const VARIANTARG* url = arg(1);
        if (frame && url && events_.navigateComplete)
          events_.navigateComplete(VariantText(*url), IsTopLevel(*frame));
        return S_OK;
      }
      case DISPID_DOCUMENTCOMPLETE: {
        const VARIANTARG* frame = arg(0);
        if (frame && events_.documentComplete) events_.documentComplete(IsTopLevel(*frame));
        return S_OK;
      }
      case DISPID_TITLECHANGE: {
        const VARIANTARG* title = arg(0);
        if (title && events_.titleChange) events_.titleChange(VariantText(*title));
        return S_OK;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  ULONG refs_ = 1;
  HWND window_;
  RECT area_;
  Events events_;
  IUnknown* topLevel_ = nullptr;  // not held: the window holds the control
  w::com_ptr<IOleInPlaceActiveObject> active_;
};

namespace {

// The control, embedded and in-place active, with its event connection; torn down in the order
// the control expects.
class EmbeddedBrowser final : public html::HtmlBrowser {
 public:
  // Null when the system has no HTML engine or the control refuses to embed.
  static std::unique_ptr<EmbeddedBrowser> Create(HWND window, RECT area,
                                                 BrowserSite::Events events) {
    {
      w::com_ptr<IUnknown> engine;
      if (FAILED(CoCreateInstance(kHtmlDocumentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  engine.put_void())))
        return nullptr;
    }
    std::unique_ptr<EmbeddedBrowser> browser(new EmbeddedBrowser(window, area, std::move(events)));
    if (!browser->Embed(window, area)) return nullptr;
    return browser;
  }

  ~EmbeddedBrowser() override {
    if (connection_ && cookie_) connection_->Unadvise(cookie_);
    connection_.reset();
    if (browser_) browser_->Stop();
    if (inPlace_) inPlace_->InPlaceDeactivate();
    inPlace_.reset();
    if (ole_) {
      ole_->Close(OLECLOSE_NOSAVE);
      ole_->SetClientSite(nullptr);
    }
    browser_.reset();
    ole_.reset();
    site_->Detach();
    site_.reset();
  }

  // Puts `bytes` in as the current document, the way a file is loaded, without any address. The
  // control must hold a document already (about:blank, once it is complete).
  bool WriteDocument(const std::string& bytes) {
    w::com_ptr<IDispatch> documentDispatch;
    if (FAILED(browser_->get_Document(documentDispatch.put())) || !documentDispatch) return false;
    w::com_ptr<IPersistStreamInit> persist;
    if (FAILED(documentDispatch->QueryInterface(IID_IPersistStreamInit, persist.put_void())))
      return false;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return false;
    if (void* data = GlobalLock(memory)) {
      std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
      GlobalUnlock(memory);
    }
    w::com_ptr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.put()))) {
      GlobalFree(memory);
      return false;
    }
    ULARGE_INTEGER size{};
    size.QuadPart = bytes.size();
    stream->SetSize(size);
    if (FAILED(persist->InitNew())) return false;
    return SUCCEEDED(persist->Load(stream.get()));
  }

  void Navigate(const std::string& url) override {
    w::unique_bstr address(w::Utf8ToWide(url));
    VARIANT empty;
    VariantInit(&empty);
    browser_->Navigate(address.get(), &empty, &empty, &empty, &empty);
  }

  void HideScrollbars() override {
    w::com_ptr<IDispatch> documentDispatch;
    if (FAILED(browser_->get_Document(documentDispatch.put())) || !documentDispatch) return;
    w::com_ptr<IHTMLDocument2> document;
    if (FAILED(documentDispatch->QueryInterface(IID_IHTMLDocument2, document.put_void()))) return;
    w::com_ptr<IHTMLElement> body;
    if (FAILED(document->get_body(body.put())) || !body) return;
    w::com_ptr<IHTMLStyle> style;
    if (FAILED(body->get_style(style.put())) || !style) return;
    w::com_ptr<IHTMLStyle2> style2;
    if (FAILED(style->QueryInterface(IID_IHTMLStyle2, style2.put_void()))) return;
    w::unique_bstr hidden(L"hidden");
    style2->put_overflowX(hidden.get());
    style2->put_overflowY(hidden.get());
  }

  void Resize(RECT area) {
    site_->SetArea(area);
    if (inPlace_) inPlace_->SetObjectRects(&area, &area);
  }

  // The browser's keys (Tab between links, Delete in a form field, …).
  bool TranslateAccelerator(MSG& message) {
    IOleInPlaceActiveObject* active = site_->ActiveObject();
    return active && active->TranslateAccelerator(&message) == S_OK;
  }

 private:
  EmbeddedBrowser(HWND window, RECT area, BrowserSite::Events events)
      : site_(new BrowserSite(window, area, std::move(events))) {}  // holds its first reference

  bool Embed(HWND window, RECT area) {
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                ole_.put_void())))
      return false;
    IOleClientSite* site = static_cast<IOleClientSite*>(site_.get());
    if (FAILED(ole_->SetClientSite(site))) return false;
    OleSetContainedObject(ole_.get(), TRUE);
    if (FAILED(ole_->QueryInterface(IID_IWebBrowser2, browser_.put_void()))) return false;
    site_->SetTopLevel(browser_.get());
    // Script errors of a page are the page's business, not boxes of ours.
    browser_->put_Silent(VARIANT_TRUE);
    w::com_ptr<IConnectionPointContainer> points;
    if (SUCCEEDED(ole_->QueryInterface(IID_IConnectionPointContainer, points.put_void())) &&
        SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, connection_.put())))
      connection_->Advise(static_cast<IDispatch*>(site_.get()), &cookie_);
    if (!cookie_) return false;  // without its events the page could not talk to us
    if (FAILED(ole_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &area)))
      return false;
    ole_->QueryInterface(IID_IOleInPlaceObject, inPlace_.put_void());
    Resize(area);
    return true;
  }

  w::com_ptr<BrowserSite> site_;
  w::com_ptr<IOleObject> ole_;
  w::com_ptr<IWebBrowser2> browser_;
  w::com_ptr<IOleInPlaceObject> inPlace_;
  w::com_ptr<IConnectionPoint> connection_;
  DWORD cookie_ = 0;
};

w::unique_hfont MakeHeaderFont() {
  LOGFONTW font{};
  font.lfHeight = -19;
  font.lfWeight = FW_BOLD;
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy(font.lfFaceName, L"Verdana");
  return w::unique_hfont(CreateFontIndirectW(&font));
}

void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, HICON icon) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, name, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = icon;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = name;
  w::ThrowLastErrorIfFalse(RegisterClassExW(&windowClass) != 0);
}

std::wstring NoEngineText(const std::string& url) {
  return L"This page cannot be shown here: no web browser engine is available to this "
         L"program.\r\n\r\n" +
         w::Utf8ToWide(url);
}

HFONT GuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void PaintGradient(HDC dc, RECT band) {
  const int width = band.right - band.left;
  if (width <= 0) return;
  for (int x = 0; x < width; ++x) {
    const auto mix = [&](int from, int to) {
      return from + (to - from) * x / (width > 1 ? width - 1 : 1);
    };
    const COLORREF color = RGB(mix(GetRValue(kGradientFrom), GetRValue(kGradientTo)),
                               mix(GetGValue(kGradientFrom), GetGValue(kGradientTo)),
                               mix(GetBValue(kGradientFrom), GetBValue(kGradientTo)));
    RECT column{band.left + x, band.top, band.left + x + 1, band.bottom};
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &column, nullptr, 0, nullptr);
  }
}

}  // namespace

class HtmlWindows::Window final : public html::HtmlWindowPort {
 public:
  Window(HtmlWindows& owner, const html::HtmlWindowRequest& request)
      : owner_(owner), controller_(request, *this, owner.calls_) {}

  void Create() {
    RegisterClassOnce(owner_.instance_);
    const html::HtmlWindowStyle& style = controller_.Style();
    DWORD windowStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
    // Owned by a hidden window, it would have no taskbar button and be lost behind others.
    DWORD exStyle = WS_EX_APPWINDOW;
    if (style.resizable)
      windowStyle |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    else
      exStyle |= WS_EX_DLGMODALFRAME;
    HWND owner = owner_.owner_;
    if (style.alwaysOnTop) {
      exStyle |= WS_EX_TOPMOST;
      owner = nullptr;  // on the desktop, above the others
    }
    window_ = CreateWindowExW(exStyle, kHtmlWindowClass, L"HtmlWindow", windowStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, 100, 100, owner, nullptr, owner_.instance_, this);
    w::ThrowLastErrorIfNull(window_);
  }

  // After creation: the controls, the browser (or the fallback), the place, then the page.
  void Show() {
    const html::HtmlWindowStyle& style = controller_.Style();
    const html::HtmlWindowRequest& request = controller_.Request();
    headerFont_ = MakeHeaderFont();
    header_ = CreateChild(L"STATIC", L" " + w::Utf8ToWide(request.header),
                          SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, kHtmlHeaderId);
    SendMessageW(header_, WM_SETFONT, reinterpret_cast<WPARAM>(headerFont_.get()), FALSE);
    closeButton_ = CreateChild(L"BUTTON", L"Close", BS_PUSHBUTTON | WS_TABSTOP, kHtmlCloseButtonId);
    ShowWindow(header_, style.header ? SW_SHOW : SW_HIDE);
    ShowWindow(closeButton_, style.closeBand ? SW_SHOW : SW_HIDE);

    const html::HtmlWindowPlacement placement =
        html::PlaceHtmlWindow(style, request.left, request.top, request.width, request.height,
                              {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    RECT frame{0, 0, placement.clientWidth, placement.clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    SetWindowPos(window_, nullptr, placement.left, placement.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);

    BrowserSite::Events events;
    events.beforeNavigate = [this](const std::string& url, bool top, bool) {
      return controller_.BeforeNavigate(url, top);
    };
    events.newWindow = [this](const std::string& url, const std::string& context, bool user) {
      controller_.NewWindow(url, context, user);
    };
    events.navigateComplete = [this](const std::string& url, bool top) {
      controller_.NavigateComplete(url, top);
    };
    events.documentComplete = [this](bool top) {
      if (browser_) controller_.DocumentComplete(*browser_, top);
    };
    events.titleChange = [this](const std::string& title) { controller_.TitleChange(title); };
    events.contextMenuAllowed = [this] { return controller_.ContextMenuAllowed(); };
    events.scrollbars = [this] { return controller_.Style().scrollbars; };
    browser_ = EmbeddedBrowser::Create(window_, PageArea(), std::move(events));
    if (!browser_) CreateFallback();
    Layout();

    ShowWindow(window_, style.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    if (browser_) {
      controller_.Start(*browser_);
    } else {
      // A page address that is itself a link of ours still does what it says.
      controller_.BeforeNavigate(request.src, true);
      SetFocus(openButton_);
    }
  }

  HWND Handle() const { return window_; }

  bool PreTranslate(MSG& message) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return true;
    }
    if (browser_) {
      if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST)
        return browser_->TranslateAccelerator(message);
      return false;
    }
    return IsDialogMessageW(window_, &message) != FALSE;
  }

  // html::HtmlWindowPort
  void Post(std::function<void()> work) override {
    posted_.push_back(std::move(work));
    PostMessageW(window_, kRunPostedMessage, 0, 0);
  }
  void Close() override { DestroyWindow(window_); }
  void SetTitle(const std::string& title) override {
    SetWindowTextW(window_, w::Utf8ToWide(title).c_str());
  }

 private:
  static void RegisterClassOnce(HINSTANCE instance) {
    presentation::RegisterClassOnce(instance, kHtmlWindowClass,
                                    &ui::GuardedWindowProcedure<&Window::Procedure>,
                                    LoadIconW(instance, MAKEINTRESOURCEW(1)));
  }

  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->window_ = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->window_ = nullptr;
      self->owner_.Gone(self);  // frees self
      return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_SIZE:
        Layout();
        return 0;
      case WM_PAINT: {
        const w::PaintSession paint(window_);
        Paint(paint.get());
        return 0;
      }
      case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == header_) {
          HDC dc = reinterpret_cast<HDC>(wParam);
          SetBkColor(dc, RGB(255, 255, 255));
          SetTextColor(dc, RGB(0, 0, 0));
          return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        }
        break;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case kHtmlCloseButtonId:
            DestroyWindow(window_);
            return 0;
          case kHtmlOpenInBrowserId:
            controller_.OpenInDefaultBrowser();
            return 0;
        }
        break;
      case WM_CLOSE:
        DestroyWindow(window_);
        return 0;
      case WM_DESTROY:
        // The control goes while the window it lives in still exists.
        browser_.reset();
        posted_.clear();
        return 0;
      case kRunPostedMessage:
        RunPosted();
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
  }

  void RunPosted() {
    if (posted_.empty()) return;
    std::function<void()> work = std::move(posted_.front());
    posted_.pop_front();
    // The work may close or replace this window: nothing of it is touched afterwards.
    work();
  }

  HWND CreateChild(const wchar_t* className, const std::wstring& text, DWORD style, int id) {
    HWND child = CreateWindowExW(0, className, text.c_str(), WS_CHILD | style, 0, 0, 10, 10,
                                 window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 owner_.instance_, nullptr);
    w::ThrowLastErrorIfNull(child);
    if (id != kHtmlHeaderId)
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GuiFont()), FALSE);
    return child;
  }

  void CreateFallback() {
    noEngineText_ = CreateChild(L"STATIC", NoEngineText(controller_.Request().src),
                                SS_LEFT | SS_NOPREFIX | WS_VISIBLE, kHtmlNoEngineTextId);
    openButton_ = CreateChild(L"BUTTON", L"Open in the default browser",
                              BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, kHtmlOpenInBrowserId);
  }

  int HeaderHeight() const { return controller_.Style().header ? html::kHeaderBandHeight : 0; }
  int CloseBandHeight() const { return controller_.Style().closeBand ? html::kCloseBandHeight : 0; }

  RECT PageArea() const {
    RECT client{};
    GetClientRect(window_, &client);
    client.top = HeaderHeight();
    client.bottom = std::max(client.top, client.bottom - CloseBandHeight());
    return client;
  }

  void Layout() {
    RECT client{};
    GetClientRect(window_, &client);
    if (header_) MoveWindow(header_, 0, 0, client.right, kHeaderLabelHeight, TRUE);
    if (closeButton_)
      MoveWindow(
          closeButton_, client.right - kButtonWidth - kButtonMargin,
          client.bottom - html::kCloseBandHeight + (html::kCloseBandHeight - kButtonHeight) / 2,
          kButtonWidth, kButtonHeight, TRUE);
    const RECT page = PageArea();
    if (browser_) browser_->Resize(page);
    if (noEngineText_) {
      const int margin = 12;
      const int width = std::max(0, static_cast<int>(page.right) - 2 * margin);
      const int height = NoticeHeight(width);
      MoveWindow(noEngineText_, margin, page.top + margin, width, height, TRUE);
      MoveWindow(openButton_, margin, page.top + margin + height + margin, 200, kButtonHeight,
                 TRUE);
    }
    InvalidateRect(window_, nullptr, TRUE);
  }

  // The notice wraps in a narrow window; the button goes below all of it.
  int NoticeHeight(int width) const {
    const int length = GetWindowTextLengthW(noEngineText_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(noEngineText_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    const w::WindowDc dc(noEngineText_, std::nothrow);
    if (!dc) return 64;  // no measure: room for four lines
    RECT box{0, 0, std::max(width, 1), 0};
    {
      w::SelectGuard font(dc.get(), GuiFont());
      DrawTextW(dc.get(), text.c_str(), length, &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    return box.bottom + 2;
  }

  void Paint(HDC dc) {
    RECT client{};
    GetClientRect(window_, &client);
    if (controller_.Style().header) {
      RECT band{0, 0, client.right, kHeaderLabelHeight};
      FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      PaintGradient(dc, {0, kHeaderLabelHeight, client.right, html::kHeaderBandHeight});
    }
    if (controller_.Style().closeBand) {
      RECT line{0, client.bottom - html::kCloseBandHeight, client.right,
                client.bottom - html::kCloseBandHeight + 2};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    }
  }

  HtmlWindows& owner_;
  html::HtmlWindowController controller_;
  HWND window_ = nullptr;
  HWND header_ = nullptr, closeButton_ = nullptr, noEngineText_ = nullptr, openButton_ = nullptr;
  w::unique_hfont headerFont_;
  std::unique_ptr<EmbeddedBrowser> browser_;
  std::deque<std::function<void()>> posted_;
};

HtmlWindows::HtmlWindows(HINSTANCE instance, HWND owner, html::HtmlActionCalls calls)
    : instance_(instance), owner_(owner), calls_(std::move(calls)) {}

HtmlWindows::~HtmlWindows() {
  if (current_ && current_->Handle()) DestroyWindow(current_->Handle());
  current_.reset();
}

void HtmlWindows::Open(const html::HtmlWindowRequest& request) {
  if (current_ && current_->Handle()) DestroyWindow(current_->Handle());  // frees it
  current_.reset();
  auto window = std::make_unique<Window>(*this, request);
  window->Create();
  Window* created = window.get();
  current_ = std::move(window);
  try {
    created->Show();
  } catch (...) {
    if (current_.get() == created && created->Handle()) DestroyWindow(created->Handle());
    throw;
  }
}

bool HtmlWindows::PreTranslate(MSG& message) {
  if (!current_ || !current_->Handle() || !message.hwnd) return false;
  const HWND window = current_->Handle();
  if (message.hwnd != window && !IsChild(window, message.hwnd)) return false;
  return current_->PreTranslate(message);
}

HWND HtmlWindows::Current() const { return current_ ? current_->Handle() : nullptr; }

void HtmlWindows::Gone(Window* window) {
  if (current_.get() == window) current_.reset();
}

namespace {

void OpenInDefaultBrowser(HWND owner, const std::string& url) {
  ShellExecuteW(owner, L"open", w::Utf8ToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The page is someone else's HTML: it shows as text and pictures of its own bytes, and runs
// nothing and fetches nothing (no scripts, controls, frames, refreshes, pictures or style sheets
// from the network).
constexpr long kInformationDownloadControl = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA |
                                             DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS |
                                             DLCTL_NO_FRAMEDOWNLOAD | DLCTL_NO_CLIENTPULL |
                                             DLCTL_NO_BEHAVIORS | DLCTL_SILENT | DLCTL_FORCEOFFLINE;

// Modal by its own loop rather than a dialog box's, so that the browser gets its keys.
class UpdateInformationWindow {
 public:
  UpdateInformationWindow(HWND owner, std::string address, std::string bytes,
                          const std::string& caption)
      : owner_(owner ? GetAncestor(owner, GA_ROOT) : nullptr),
        url_(std::move(address)),
        bytes_(std::move(bytes)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterClassOnce(instance, kUpdateInfoWindowClass,
                      &ui::WindowProcedure<&UpdateInformationWindow::Handle>, nullptr);
    dpi_ = owner_ ? GetDpiForWindow(owner_) : 96;
    if (dpi_ == 0) dpi_ = 96;
    window_ =
        CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kUpdateInfoWindowClass,
                        w::Utf8ToWide(caption).c_str(), WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner_, nullptr, instance, this);
    w::ThrowLastErrorIfNull(window_);
  }
  ~UpdateInformationWindow() {
    if (window_) DestroyWindow(window_);
  }
  UpdateInformationWindow(const UpdateInformationWindow&) = delete;
  UpdateInformationWindow& operator=(const UpdateInformationWindow&) = delete;

  bool Run() {
    LOGFONTW face{};
    face.lfHeight = -MulDiv(9, static_cast<int>(dpi_), 72);
    face.lfCharSet = DEFAULT_CHARSET;
    wcscpy(face.lfFaceName, L"Segoe UI");
    font_.reset(CreateFontIndirectW(&face));
    ok_ = Child(L"BUTTON", L"&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
    cancel_ = Child(L"BUTTON", L"&Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    PlaceOnScreen();

    BrowserSite::Events events;
    // The window starts from an empty document and writes the bytes the check read into it; it
    // never loads an address of the page's, so a link cannot take it to plain http or to a
    // server checked against other roots than the check's. A clicked https link opens in the
    // user's browser.
    events.beforeNavigate = [this](const std::string& url, bool top, bool posts) {
      switch (JudgeInformationNavigation(url, top, written_, posts)) {
        case InformationNavigation::Allow:
          return false;
        case InformationNavigation::OpenOutside:
          OpenInDefaultBrowser(window_, url);
          return true;
        case InformationNavigation::Refuse:
          break;
      }
      return true;
    };
    events.newWindow = [this](const std::string& url, const std::string&, bool user) {
      if (user && written_ &&
          JudgeInformationNavigation(url, true, true, false) == InformationNavigation::OpenOutside)
        OpenInDefaultBrowser(window_, url);
    };
    events.documentComplete = [this](bool top) {
      if (!top || written_ || !browser_) return;
      // First, so that anything the document does from here on is judged as the page's.
      written_ = true;
      browser_->WriteDocument(bytes_);
    };
    events.downloadControl = [] { return kInformationDownloadControl; };
    events.contextMenuAllowed = [] { return true; };
    events.scrollbars = [] { return true; };
    browser_ = EmbeddedBrowser::Create(window_, PageArea(), std::move(events));
    if (!browser_) {
      noEngineText_ =
          Child(L"STATIC", NoEngineText(url_), SS_LEFT | SS_NOPREFIX, kHtmlNoEngineTextId);
      openButton_ = Child(L"BUTTON", L"Open in the default browser", BS_PUSHBUTTON | WS_TABSTOP,
                          kHtmlOpenInBrowserId);
    }
    Layout();

    const bool ownerWasEnabled = owner_ && !EnableWindow(owner_, FALSE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    SetFocus(ok_);
    if (browser_) browser_->Navigate(std::string(kInformationBlankAddress));
    MSG message;
    while (!closed_) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == -1) break;
      if (got == 0) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that owns the thread
        break;
      }
      if (!PreTranslate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    // The owner first, so that the system activates it rather than another program's window.
    if (ownerWasEnabled) EnableWindow(owner_, TRUE);
    browser_.reset();
    DestroyWindow(window_);
    window_ = nullptr;
    return result_ == IDOK;
  }

 private:
  static constexpr int kClientWidth = 733, kClientHeight = 414, kBandHeight = 41;

  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

  HWND Child(const wchar_t* className, const std::wstring& text, DWORD style, int id) {
    HWND child = CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                                 10, 10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    w::ThrowLastErrorIfNull(child);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return child;
  }

  // Centred on the owner's screen, and never larger than its work area.
  void PlaceOnScreen() {
    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner_ ? owner_ : window_, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
    const RECT& work = monitor.rcWork;
    const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
    const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  RECT PageArea() const {
    RECT client{};
    GetClientRect(window_, &client);
    client.bottom = std::max(client.top, client.bottom - Scale(kBandHeight));
    return client;
  }

  void Layout() {
    RECT client{};
    GetClientRect(window_, &client);
    const int band = Scale(kBandHeight);
    const int buttonWidth = Scale(75), buttonHeight = Scale(25);
    const int top = client.bottom - band + (band - buttonHeight) / 2;
    const int okLeft = (client.right - 2 * buttonWidth - Scale(6)) / 2;
    MoveWindow(ok_, okLeft, top, buttonWidth, buttonHeight, TRUE);
    MoveWindow(cancel_, okLeft + buttonWidth + Scale(3), top, buttonWidth, buttonHeight, TRUE);
    const RECT page = PageArea();
    if (browser_) browser_->Resize(page);
    if (noEngineText_) {
      const int margin = Scale(12);
      const int width = std::max(0, static_cast<int>(page.right) - 2 * margin);
      MoveWindow(noEngineText_, margin, margin, width, Scale(72), TRUE);
      MoveWindow(openButton_, margin, margin + Scale(72) + margin, Scale(200), buttonHeight, TRUE);
    }
  }

  bool PreTranslate(MSG& message) {
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
      Finish(IDCANCEL);
      return true;
    }
    const bool inBrowser = browser_ && message.hwnd != ok_ && message.hwnd != cancel_;
    if (inBrowser && message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST &&
        browser_->TranslateAccelerator(message))
      return true;
    return IsDialogMessageW(window_, &message) != FALSE;
  }

  void Finish(int result) {
    result_ = result;
    closed_ = true;
    PostMessageW(window_, WM_NULL, 0, 0);  // wakes the loop
  }

  // Takes the handle: the first messages come before CreateWindowEx has returned it.
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
          case IDCANCEL:
            Finish(LOWORD(wParam));
            return 0;
          case kHtmlOpenInBrowserId:
            if (IsPlainHttpsAddress(url_)) OpenInDefaultBrowser(window_, url_);
            return 0;
        }
        break;
      case WM_CLOSE:  // Alt+F4
        Finish(IDCANCEL);
        return 0;
      case WM_DESTROY:
        browser_.reset();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND owner_;
  std::string url_;    // the page's address, named when no engine can show the page
  std::string bytes_;  // what the window shows
  bool written_ = false;
  UINT dpi_ = 96;
  HWND window_ = nullptr;
  HWND ok_ = nullptr, cancel_ = nullptr, noEngineText_ = nullptr, openButton_ = nullptr;
  w::unique_hfont font_;
  std::unique_ptr<EmbeddedBrowser> browser_;
  bool closed_ = false;
  int result_ = IDCANCEL;
};

}  // namespace

bool ShowUpdateInformation(HWND owner, const std::string& address, const std::string& bytes,
                           const std::string& caption) {
  UpdateInformationWindow window(owner, address, bytes, caption);
  return window.Run();
}

}  // namespace corvane::presentation
