#ifndef FOLDERWALL_LINUX_DESKTOPS_PCMANFM_H_
#define FOLDERWALL_LINUX_DESKTOPS_PCMANFM_H_

// Whether each file manager is drawing this session's desktop, asked without
// side effects, so that a Lubuntu session can tell LXQt from LXDE.

// pcmanfm-qt (LXQt) is on the session bus with its desktop manager on;
// nothing is started to answer.
bool pcmanfm_qt_draws_desktop();

// pcmanfm (LXDE) has its desktop window on the X display; its socket is not
// touched.
bool pcmanfm_draws_desktop();

#endif  // FOLDERWALL_LINUX_DESKTOPS_PCMANFM_H_
