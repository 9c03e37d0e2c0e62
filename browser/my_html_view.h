// The portal view: the browser view in the launcher's skin that shows the
// operator's server list, and hands the server the player picks to its
// owner.
#pragma once

#include "browser/portal_owner.h"
#include "controls/no_background_erase.h"
#include "framework/cstring.h"
#include "framework/html_view.h"

class CMyHtmlView : public CHtmlView, public CNoBackgroundErase {
    DECLARE_DYNCREATE(CMyHtmlView)
public:
    CMyHtmlView();
    ~CMyHtmlView() override;

    // Loads the portal page, and keeps trying, a few seconds apart, while
    // it fails or gets no answer, until it has loaded once.
    void NavigatePortal(LPCSTR strURL);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnNavigateComplete2(LPCSTR strURL) override;
    void OnStatusTextChange(LPCSTR strText) override;

    // The window that receives the server the player picks (the launcher);
    // not owned.
    CPortalOwner* m_pLauncher = nullptr;
    // The last non-empty status text: for a link that opens a new window it
    // is the only place the server's address shows up.
    CString m_strLastStatusText;

    // How long a try at the portal may wait for the page to begin arriving,
    // and how long the next one waits. A slow server is given its time: a
    // try is only given up when it failed or got nothing back for this long.
    static constexpr UINT kPortalLoadTimeoutMs = 25000;
    static constexpr UINT kPortalRetryDelayMs = 3000;

protected:
    LRESULT OnTimer(WPARAM nIDEvent, LPARAM);
    void OnNavigateError(IDispatch* pDisp, LPCSTR strURL, LPCSTR strFrame, long nStatusCode,
                         BOOL* Cancel);
    void TryPortal();
    void RetryPortalLater();
    void EndPortalTries();
    void HandOff(LPCSTR strUrl);
    // Pauses the sound of the page shown, or lets it go on.
    void PauseSound(bool bPause);
    void OnNewWindow3(IDispatch** ppDisp, BOOL* Cancel, unsigned long dwFlags,
                      LPCSTR bstrUrlContext, LPCSTR bstrUrl);

    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()

private:
    enum class PortalState { kLoaded, kLoading, kWaitingToRetry };
    CString m_strPortalUrl;
    PortalState m_portalState = PortalState::kLoaded;
    // The portal is put away behind the game window, its sound paused.
    bool m_bPutAway = false;
};
