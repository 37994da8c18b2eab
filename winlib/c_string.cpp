#include "winlib/c_string.h"

#include <cstring>
#include <vector>

#include "winlib/win_app.h"

bool CString::LoadString(UINT id) {
  // LoadStringA truncates silently; grow until the text fits with room to spare.
  std::vector<char> buffer(256);
  for (;;) {
    const int length = ::LoadStringA(AfxGetResourceHandle(), id, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0) {
      m_text.clear();
      return false;
    }
    if (static_cast<size_t>(length) < buffer.size() - 1) {
      m_text.assign(buffer.data(), static_cast<size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}
