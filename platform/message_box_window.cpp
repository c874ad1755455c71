#include <string>

namespace platform {

struct Window;

bool RunMessageBoxWindow(Window* owner, const std::string& utf8Text, const std::string& utf8Caption,
                         unsigned type) {
  return false;
}

}  // namespace platform
