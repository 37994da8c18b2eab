// The choices as a test sets them, kept in memory; a save can be made to fail.
#pragma once

#include <string>
#include <vector>

#include "settings/choice_store.h"

class MemoryChoiceStore final : public ChoiceStore {
 public:
  bool Load(StoredChoices& choices, Reason&) override {
    choices = stored;
    return true;
  }
  bool Save(ChoiceList list, const std::vector<std::string>& names, Reason& reason) override {
    if (saveFails) {
      reason = {ReasonKind::CannotWrite, "memory", "refused", {}};
      return false;
    }
    stored.Local(list) = names;
    ++saves;
    return true;
  }
  std::string PolicyPlace() const override { return "the test's policy"; }
  bool LoadPause(PendingPause& loaded, Reason&) override {
    loaded = pause;
    return true;
  }
  bool SavePause(const PendingPause& saved, Reason&) override {
    pause = saved;
    return true;
  }

  StoredChoices stored;
  PendingPause pause;
  bool saveFails = false;
  int saves = 0;
};
