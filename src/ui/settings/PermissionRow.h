#pragma once

#include <QWidget>

#include <functional>

#include "core/model/SystemPermission.h"

namespace mivora {

// One permission as the Privacy & Permissions page and the first-run window show it: its
// symbol on a tile (green when held), its title over what Linux tests for it, and "Allowed"
// or a "Check Again" button, which asks the system's way and then runs `recheck`.
class PermissionRow : public QWidget {
 public:
  PermissionRow(SystemPermission permission, bool granted, std::function<void()> recheck,
                QWidget* parent = nullptr);

  SystemPermission permission() const { return permission_; }
  bool isGrantedShown() const { return granted_; }

 private:
  SystemPermission permission_;
  bool granted_;
};

}  // namespace mivora
