#pragma once

// Marker of classes that exist once; nothing in the system implements it.
class ISingleton {
  public:
    virtual ~ISingleton() = default;
};
