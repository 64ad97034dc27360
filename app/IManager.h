#pragma once

// A manager that can be set up on request; declared for framework users.
class IManager {
  public:
    virtual ~IManager() = default;
    virtual void Initialize() = 0;
};
