#pragma once
// The system's web browser control inside a window of ours: the container's side of it (the
// browser site) and the embedded control with the calls our windows make into it. The control
// calls back into the site from its own code; what our handlers throw there is kept by the site
// and thrown again on our side: right after the call into the control that raised it, or, for
// an event the control raises from its own messages (a clicked link), when the window answers
// kBrowserErrorMessage, which the site posts to it.
// clang-format off
#include <windows.h>
#include <ole2.h>
#include <oleidl.h>
#include <exdisp.h>
#include <mshtmhst.h>
// clang-format on

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "actions/HtmlWindow.h"
#include "core/KeptError.h"
#include "platform/win32/ComOwners.win32.h"

namespace corvane::presentation {

// Posted to the site's window when a callback of the control kept an error; the window throws
// it from its handler (EmbeddedBrowser::RethrowKept), where the window layer reports it.
inline constexpr UINT kBrowserErrorMessage = WM_APP + 42;

// What the site asks the window about, and what it tells it.
struct BrowserEvents {
  // True: cancel. `postsData`: the navigation would send a form. What throws cancels.
  std::function<bool(const std::string& url, bool topLevel, bool postsData)> beforeNavigate;
  // `context`: the address of the document that asked for the window. The control's own
  // window is refused whatever this does.
  std::function<void(const std::string& url, const std::string& context, bool userInitiated)>
      newWindow;
  std::function<void(const std::string& url, bool topLevel)> navigateComplete;
  std::function<void(bool topLevel)> documentComplete;
  std::function<void(const std::string& title)> titleChange;
  // What throws shows no menu.
  std::function<bool()> contextMenuAllowed;
  std::function<bool()> scrollbars;
  // The control's download settings (DLCTL_ flags); none: the control's own defaults.
  std::optional<long> downloadControl;
};

// The container's side of the browser control: client site, in-place site and frame, the
// document host's user-interface handler and the browser's event sink, in one COM object with
// one reference count (made with a count of one). It outlives the window if the control holds
// on to it: Detach cuts the way back. No method lets an exception out: what our code throws in
// one is kept, the control gets the method's safe answer, and the window is told.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDocHostUIHandler,
                          public IDispatch {
 public:
  BrowserSite(HWND window, RECT area, BrowserEvents events)
      : window_(window), area_(area), events_(std::move(events)) {}

  void Detach() noexcept;
  void SetTopLevel(IUnknown* browser) noexcept { topLevel_ = browser; }
  void SetArea(RECT area) noexcept { area_ = area; }
  IOleInPlaceActiveObject* ActiveObject() const noexcept { return active_.get(); }
  // On our side, once the control's code has returned: throws what a callback kept (once).
  void RethrowKept() { kept_.Rethrow(); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override;
  STDMETHODIMP GetContainer(IOleContainer** out) override;
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the in-place site and the frame)
  STDMETHODIMP GetWindow(HWND* out) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return window_ ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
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
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override;
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override;
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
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
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override;
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override;
  STDMETHODIMP GetExternal(IDispatch** out) override;
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override;
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override;

  // IDispatch: the browser's events (and the ambient properties, which we leave to defaults
  // but for the download settings)
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override;

 private:
  ~BrowserSite() = default;

  // Runs our code for the control: what it throws is kept, the control gets `fallback`, and the
  // window hears that there is an error to throw.
  template <class Work>
  HRESULT Guarded(Work&& work, HRESULT fallback) noexcept {
    const HRESULT answer = kept_.Run(std::forward<Work>(work), fallback);
    if (kept_.Kept() && window_) PostMessageW(window_, kBrowserErrorMessage, 0, 0);
    return answer;
  }
  bool IsTopLevel(const VARIANTARG& frame) const;
  HRESULT Dispatch(DISPID id, DISPPARAMS* params);

  ULONG refs_ = 1;
  HWND window_;
  RECT area_;
  BrowserEvents events_;
  IUnknown* topLevel_ = nullptr;  // not held: the window holds the control
  platform::win32::com_ptr<IOleInPlaceActiveObject> active_;
  KeptError kept_;
};

// The control, embedded and in-place active, with its event connection; torn down in the order
// the control expects. Every call into it goes through Call, which throws what the control's
// callbacks kept meanwhile.
class EmbeddedBrowser final : public html::HtmlBrowser {
 public:
  // Null when the system has no HTML engine or the control refuses to embed.
  static std::unique_ptr<EmbeddedBrowser> Create(HWND window, RECT area, BrowserEvents events);
  ~EmbeddedBrowser() override;
  EmbeddedBrowser(const EmbeddedBrowser&) = delete;
  EmbeddedBrowser& operator=(const EmbeddedBrowser&) = delete;

  // Puts `bytes` in as the current document, the way a file is loaded, without any address. The
  // control must hold a document already (about:blank, once it is complete).
  bool WriteDocument(const std::string& bytes);
  void Navigate(const std::string& url) override;
  void HideScrollbars() override;
  void Resize(RECT area);
  // The browser's keys (Tab between links, Delete in a form field, …). For the message loop's
  // step, which must not throw: what the control's callbacks keep here reaches the window as
  // kBrowserErrorMessage.
  bool TranslateAccelerator(MSG& message) noexcept;
  // For the window's kBrowserErrorMessage.
  void RethrowKept() { site_->RethrowKept(); }

 private:
  explicit EmbeddedBrowser(platform::win32::com_ptr<BrowserSite> site) : site_(std::move(site)) {}
  bool Embed(HWND window, RECT area);

  // A call into the control, then what its callbacks kept meanwhile, thrown here.
  template <class Work>
  auto Call(Work&& work) {
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
      std::forward<Work>(work)();
      site_->RethrowKept();
    } else {
      auto result = std::forward<Work>(work)();
      site_->RethrowKept();
      return result;
    }
  }

  platform::win32::com_ptr<BrowserSite> site_;
  platform::win32::com_ptr<IOleObject> ole_;
  platform::win32::com_ptr<IWebBrowser2> browser_;
  platform::win32::com_ptr<IOleInPlaceObject> inPlace_;
  platform::win32::com_ptr<IConnectionPoint> connection_;
  DWORD cookie_ = 0;
};

// What a window shows in place of the page when no browser engine can.
std::wstring NoBrowserEngineText(const std::string& url);

}  // namespace corvane::presentation
