#pragma once
// What the main window shows for each state of the hosts file: the status
// button's icons and texts, and the toggle's caption, icons and tool tip.

#include "controls/widgets/shade_button.h"
#include "res/resource.h"

// What the dialog shows for one state; the toggle offers the other state.
struct StateLook {
  const char* statusToolTip;
  const char* spokenStatus;  // the status button's name for screen readers
  UINT statusIcon;
  UINT statusHoverIcon;
  const char* toggleToolTip;
  UINT toggleCaption;  // string id; OnBlockGoogleAd compares the caption with it
  UINT toggleIcon;
  UINT toggleDisabledIcon;
  UINT toggleHoverIcon;
};

inline constexpr StateLook kBlockedLook{"Current Ad Status: BLOCKED",
                                        "Ads are blocked",
                                        IDI_STATUS_BLOCKED,
                                        IDI_STATUS_BLOCKED_HOVER,
                                        "Unblock Ads across all Web Browsers",
                                        IDS_TOGGLE_UNBLOCK,
                                        IDI_TOGGLE_UNBLOCK,
                                        IDI_TOGGLE_UNBLOCK_DISABLED,
                                        IDI_TOGGLE_UNBLOCK_HOVER};
inline constexpr StateLook kUnblockedLook{"Current Ad Status: UNBLOCKED",
                                          "Ads are not blocked",
                                          IDI_STATUS_UNBLOCKED,
                                          IDI_STATUS_UNBLOCKED_HOVER,
                                          "Block Ads across all Web Browsers",
                                          IDS_TOGGLE_BLOCK,
                                          IDI_TOGGLE_BLOCK,
                                          IDI_TOGGLE_BLOCK_DISABLED,
                                          IDI_TOGGLE_BLOCK_HOVER};
// A file that cannot be read shows no state; the toggle offers a block, whose
// failure then gives the reason.
inline constexpr StateLook kUnknownLook{"Current Ad Status: UNKNOWN",
                                        "Ad status unknown",
                                        IDI_HELP,
                                        IDI_HELP_HOVER,
                                        kUnblockedLook.toggleToolTip,
                                        kUnblockedLook.toggleCaption,
                                        kUnblockedLook.toggleIcon,
                                        kUnblockedLook.toggleDisabledIcon,
                                        kUnblockedLook.toggleHoverIcon};

inline void SetStatusIcons(CxShadeButton& status, const StateLook& look) {
  status.SetIcon(look.statusIcon, BS_CENTER, look.statusIcon, look.statusHoverIcon);
}

inline void SetToggleIcons(CxShadeButton& toggle, const StateLook& look) {
  toggle.SetIcon(look.toggleIcon, BS_LEFT, look.toggleDisabledIcon, look.toggleHoverIcon);
}
