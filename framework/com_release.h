// Letting go of an interface pointer that may be null, so that it cannot be
// let go of twice.
#pragma once

template <typename T> void ReleaseInterface(T*& pInterface) {
    if (pInterface) {
        pInterface->Release();
        pInterface = nullptr;
    }
}
