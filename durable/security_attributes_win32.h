// A security descriptor made from its SDDL text, as the security attributes
// of a file, folder or mutex the layer creates.
#pragma once

#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

#include "platform/win32_handles.h"

namespace hostfs::detail {

class SecurityAttributes {
 public:
  explicit SecurityAttributes(const char* sddl) {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, descriptor_.Receive(), nullptr)) {
      attributes_.lpSecurityDescriptor = descriptor_.Get();
    }
  }
  SecurityAttributes(const SecurityAttributes&) = delete;
  SecurityAttributes& operator=(const SecurityAttributes&) = delete;
  // Null when the text could not be made into a descriptor.
  SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  platform::LocalMemory<PSECURITY_DESCRIPTOR> descriptor_;
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

}  // namespace hostfs::detail
