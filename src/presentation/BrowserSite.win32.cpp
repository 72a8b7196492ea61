/*
 * Hosts the system's web browser control in a window and turns its COM callbacks into calls of the
 * window's own handlers. EmbeddedBrowser creates the control, gives it a BrowserSite as client
 * site and event sink, and activates it in place. The control then calls the site: Invoke passes
 * events to Dispatch, which unpacks the arguments and asks or tells the handlers in BrowserEvents.
 * Both sides share the site's window, area and handlers until Detach clears the window and the
 * handlers, after which late calls get neutral answers. Teardown disconnects the events first and
 * detaches the site last.
 */
#include "presentation/BrowserSite.win32.h"

// clang-format off
#include <exdispid.h>
#include <mshtml.h>
#include <mshtmdid.h>
// clang-format on

#include <algorithm>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::presentation {

namespace {

namespace w = platform::win32;

// The HTML engine itself; the browser control can exist without it and then shows nothing.
constexpr CLSID kHtmlDocumentClass = {
    0x25336920, 0x03F9, 0x11cf, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

std::string FromBstr(BSTR text) {
  // The length comes from the BSTR itself, so embedded nulls survive; a null BSTR is a valid empty
  // string.
  return text ? w::WideToUtf8(std::wstring_view(text, SysStringLen(text))) : std::string();
}

// The text of an event argument that may come by reference.
std::string VariantText(const VARIANTARG& arg) {
  const VARIANT* v = &arg;
  // Unwraps one level of reference, after which the value is either a plain BSTR or a pointer to
  // one. An argument of another type reads as empty text.
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  if (v->vt == VT_BSTR) return FromBstr(v->bstrVal);
  if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal) return FromBstr(*v->pbstrVal);
  return {};
}

// COM guarantees a stable pointer only for IUnknown: two different interface pointers may belong
// to one object, so both sides are asked for IUnknown before comparing. A null on either side is
// never a match.
bool SameObject(IUnknown* a, IUnknown* b) {
  if (!a || !b) return false;
  w::com_ptr<IUnknown> ua, ub;
  if (FAILED(a->QueryInterface(IID_IUnknown, ua.put_void())) ||
      FAILED(b->QueryInterface(IID_IUnknown, ub.put_void())))
    return false;
  return ua.get() == ub.get();
}

}  // namespace

// With window_ null, Dispatch ignores events, GetWindow fails and Guarded posts nothing. Releasing
// active_ also drops the site's reference into the control, which would otherwise keep it alive.
void BrowserSite::Detach() noexcept {
  window_ = nullptr;
  events_ = {};
  topLevel_ = nullptr;
  active_.reset();
}

STDMETHODIMP BrowserSite::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown has to give the same pointer at each request, since COM identity rests on it. Each of
  // the bases brings its own IUnknown, so one of them is picked for good.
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
  // The returned pointer carries a reference that the caller releases.
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) BrowserSite::Release() {
  // The count is copied first because refs_ is gone once the object has deleted itself.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP BrowserSite::GetMoniker(DWORD, DWORD, IMoniker** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP BrowserSite::GetContainer(IOleContainer** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP BrowserSite::GetWindow(HWND* out) {
  if (!out) return E_POINTER;
  *out = window_;
  return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           LPRECT position, LPRECT clip,
                                           LPOLEINPLACEFRAMEINFO info) {
  if (!frame || !document || !position || !clip || !info) return E_POINTER;
  *frame = static_cast<IOleInPlaceFrame*>(this);
  // Counts the reference handed out through `frame`. There is no separate document window, hence
  // the null `document`; position and clip are both the whole area.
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

STDMETHODIMP BrowserSite::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) {
  // The new object is referenced before the old one is released, so being given the same object
  // again cannot destroy it in between. put() stores the pointer without counting it, which is why
  // the AddRef is explicit. Null just clears the active object.
  if (object) object->AddRef();
  active_.reset();
  if (object) *active_.put() = object;
  return S_OK;
}

STDMETHODIMP BrowserSite::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
  // S_OK: the host has "shown" its menu, which is none; S_FALSE: the browser shows its own.
  return Guarded(
      [&] { return events_.contextMenuAllowed && events_.contextMenuAllowed() ? S_FALSE : S_OK; },
      S_OK);
}

STDMETHODIMP BrowserSite::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  // Filled in before the handler runs, so the structure is valid even if the handler throws.
  // Without a handler the scrollbars stay.
  info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return Guarded(
      [&] {
        if (events_.scrollbars && !events_.scrollbars()) info->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
        return S_OK;
      },
      S_OK);
}

STDMETHODIMP BrowserSite::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  if (key) *key = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP BrowserSite::GetDropTarget(IDropTarget*, IDropTarget** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP BrowserSite::GetExternal(IDispatch** out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

STDMETHODIMP BrowserSite::TranslateUrl(DWORD, LPWSTR, LPWSTR* out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

STDMETHODIMP BrowserSite::FilterDataObject(IDataObject*, IDataObject** out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

STDMETHODIMP BrowserSite::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}

STDMETHODIMP BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP BrowserSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO*, UINT*) {
  if (id == DISPID_AMBIENT_DLCONTROL) {
    // The control asks for this as an ambient property of its site. "Member not found" makes it
    // fall back on its own default.
    if (!window_ || !events_.downloadControl || !result) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = *events_.downloadControl;
    return S_OK;
  }
  return Guarded([&] { return Dispatch(id, params); }, S_OK);
}

bool BrowserSite::IsTopLevel(const VARIANTARG& frame) const {
  // Frames raise the same events as the page itself; only the event whose sender is the control
  // itself counts as top level. Before SetTopLevel, or after Detach, no frame matches.
  return frame.vt == VT_DISPATCH && SameObject(frame.pdispVal, topLevel_);
}

HRESULT BrowserSite::Dispatch(DISPID id, DISPPARAMS* params) {
  if (!window_) return S_OK;
  // The event's parameters by their place in its declaration; rgvarg holds them last first.
  const auto arg = [params](UINT index) -> const VARIANTARG* {
    if (!params || index >= params->cArgs) return nullptr;
    // With 7 arguments, index 0 reads rgvarg[6] and index 6 reads rgvarg[0].
    return &params->rgvarg[params->cArgs - 1 - index];
  };
  switch (id) {
    case DISPID_BEFORENAVIGATE2: {
      const VARIANTARG* frame = arg(0);
      const VARIANTARG* url = arg(1);
      const VARIANTARG* postData = arg(4);
      const VARIANTARG* cancel = arg(6);
      if (!frame || !url || !cancel || cancel->vt != (VT_BOOL | VT_BYREF)) return S_OK;
      // Cancelled until the window allows it: a navigation whose judge failed does not happen.
      *cancel->pboolVal = VARIANT_TRUE;
      bool posts = false;
      if (postData) {
        const VARIANT* v = postData;
        if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
        // Form data arrives as a byte array; a navigation without a form carries an empty variant,
        // so the array bit alone tells them apart.
        posts = (v->vt & VT_ARRAY) != 0;
      }
      if (!events_.beforeNavigate ||
          !events_.beforeNavigate(VariantText(*url), IsTopLevel(*frame), posts))
        *cancel->pboolVal = VARIANT_FALSE;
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
      // Tests one bit of several: flags of 0x6 count as user-initiated, 0x4 do not. lVal and ulVal
      // share storage, so one read serves both types.
      const bool user = flags && (flags->vt == VT_I4 || flags->vt == VT_UI4) &&
                        (static_cast<ULONG>(flags->lVal) & kUserInitiated);
      // No context is no evidence of where the request came from: it is judged as a stranger's.
      if (events_.newWindow)
        events_.newWindow(VariantText(*url), context ? VariantText(*context) : std::string(), user);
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

// Probes for the HTML engine first and releases the probe at once. If Embed fails or a handler's
// kept error is thrown, the half-built browser is destroyed on the way out, so the destructor has
// to cope with members that were never set.
std::unique_ptr<EmbeddedBrowser> EmbeddedBrowser::Create(HWND window, RECT area,
                                                         BrowserEvents events) {
  {
    w::com_ptr<IUnknown> engine;
    if (FAILED(CoCreateInstance(kHtmlDocumentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                engine.put_void())))
      return nullptr;
  }
  std::unique_ptr<EmbeddedBrowser> browser(new EmbeddedBrowser(
      w::com_ptr<BrowserSite>(new BrowserSite(window, area, std::move(events)))));
  if (!browser->Call([&] { return browser->Embed(window, area); })) return nullptr;
  return browser;
}

EmbeddedBrowser::~EmbeddedBrowser() {
  // Disconnecting comes first, so that stopping and closing below raise no events into the
  // window's handlers.
  if (connection_ && cookie_) connection_->Unadvise(cookie_);
  connection_.reset();
  if (browser_) browser_->Stop();
  if (inPlace_) inPlace_->InPlaceDeactivate();
  inPlace_.reset();
  if (ole_) {
    ole_->Close(OLECLOSE_NOSAVE);
    // Makes the control let go of the site, while site_ still holds its own reference for the
    // Detach below.
    ole_->SetClientSite(nullptr);
  }
  browser_.reset();
  ole_.reset();
  site_->Detach();
  site_.reset();
}

bool EmbeddedBrowser::Embed(HWND window, RECT area) {
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              ole_.put_void())))
    return false;
  IOleClientSite* site = static_cast<IOleClientSite*>(site_.get());
  // The control may query the site during this call, so the site must already have its window,
  // area and handlers.
  if (FAILED(ole_->SetClientSite(site))) return false;
  OleSetContainedObject(ole_.get(), TRUE);
  if (FAILED(ole_->QueryInterface(IID_IWebBrowser2, browser_.put_void()))) return false;
  // Set before the events are connected, so that the first of them can already be told apart by
  // frame.
  site_->SetTopLevel(browser_.get());
  // Script errors of a page are the page's business, not boxes of ours.
  browser_->put_Silent(VARIANT_TRUE);
  w::com_ptr<IConnectionPointContainer> points;
  if (SUCCEEDED(ole_->QueryInterface(IID_IConnectionPointContainer, points.put_void())) &&
      SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, connection_.put())))
    connection_->Advise(static_cast<IDispatch*>(site_.get()), &cookie_);
  // A successful Advise gives a nonzero cookie; zero covers a missing connection point as well as
  // a refused connection.
  if (!cookie_) return false;  // without its events the page could not talk to us
  if (FAILED(ole_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &area))) return false;
  ole_->QueryInterface(IID_IOleInPlaceObject, inPlace_.put_void());
  site_->SetArea(area);
  if (inPlace_) inPlace_->SetObjectRects(&area, &area);
  return true;
}

bool EmbeddedBrowser::WriteDocument(const std::string& bytes) {
  return Call([&] {
    w::com_ptr<IDispatch> documentDispatch;
    // The call can succeed and still give no document, so both are checked.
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
    // TRUE hands the memory to the stream, which frees it on its last release. Only when no stream
    // was made is it still ours to free.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.put()))) {
      GlobalFree(memory);
      return false;
    }
    ULARGE_INTEGER size{};
    size.QuadPart = bytes.size();
    // GlobalAlloc may round the block up, and the stream takes its size from the block. Without
    // this the document could end in stray bytes.
    stream->SetSize(size);
    if (FAILED(persist->InitNew())) return false;
    return SUCCEEDED(persist->Load(stream.get()));
  });
}

void EmbeddedBrowser::Navigate(const std::string& url) {
  w::unique_bstr address(w::Utf8ToWide(url));
  VARIANT empty;
  // An empty variant leaves out the optional flags, target frame, post data and headers.
  VariantInit(&empty);
  Call([&] { browser_->Navigate(address.get(), &empty, &empty, &empty, &empty); });
}

// Works on the body of the current document, so it needs one that is loaded, and has to be
// repeated after a navigation. If a step yields nothing, the page is left as it is.
void EmbeddedBrowser::HideScrollbars() {
  Call([&] {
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
  });
}

void EmbeddedBrowser::Resize(RECT area) {
  // Stored even when there is no in-place object, since GetWindowContext reports this area to the
  // control.
  site_->SetArea(area);
  if (inPlace_) Call([&] { inPlace_->SetObjectRects(&area, &area); });
}

bool EmbeddedBrowser::TranslateAccelerator(MSG& message) noexcept {
  IOleInPlaceActiveObject* active = site_->ActiveObject();
  // Only S_OK means the key was consumed; S_FALSE, an error or no active object leaves the message
  // to the caller.
  return active && active->TranslateAccelerator(&message) == S_OK;
}

std::wstring NoBrowserEngineText(const std::string& url) {
  return L"This page cannot be shown here: no web browser engine is available to this "
         L"program.\r\n\r\n" +
         w::Utf8ToWide(url);
}

}  // namespace corvane::presentation
