// The DLL's class factory, lock count and exports, in-process.
#include "browser/com_server.h"
#include "browser/ie_hlpr_obj.h"

#include <ce/windows.h>

#include <gtest/gtest.h>

namespace {

// Returns a reference that the caller must release. It checks with EXPECT because ASSERT cannot be
// used in a function that returns a value; after a failure the pointer may be null.
IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_IEHlprObj, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
}

TEST(ComServer, HandsOutTheFactoryOfItsOneClassOnly) {
    // A non-null start value, so that the null check below proves the call cleared it.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(DllGetClassObject(IID_IIEHlprObj, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_IEHlprObj, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(DllGetClassObject(CLSID_IEHlprObj, IID_IDispatch, &out), E_NOINTERFACE);

    IClassFactory* first = Factory();
    IClassFactory* second = Factory();
    // The pointer is the same but each call added a reference, hence the two releases.
    EXPECT_EQ(first, second) << "made once and reused";
    first->Release();
    second->Release();
}

TEST(ComServer, FactoryRefusesAggregationAndUnknownInterfaces) {
    IClassFactory* factory = Factory();
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, &out),  // any outer object
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);

    // Taken while the factory is held, so the count is compared with this value and not with zero.
    LONG before = ModuleLockCount();
    out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ModuleLockCount(), before) << "the object was destroyed again";
    factory->Release();
}

TEST(ComServer, LockCountDecidesWhetherTheDllMayUnload) {
    // Needs a module without locks at the start, so earlier tests must have released all they
    // took.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IClassFactory* factory = Factory();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "factory referenced from outside";
    factory->AddRef();
    factory->Release();
    EXPECT_EQ(ModuleLockCount(), 1);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    // The object and the server lock outlive this reference to the factory.
    factory->Release();
    EXPECT_EQ(ModuleLockCount(), 2);  // the LockServer lock and the object
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    object->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the server lock is still held";
    // The lock belongs to the module, not to one factory reference, so a newly fetched factory can
    // undo it.
    factory = Factory();
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(ModuleLockCount(), 0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
