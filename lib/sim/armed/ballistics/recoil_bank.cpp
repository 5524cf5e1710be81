/*
 * Looks a recoil function up by name in a plain list and makes it on a miss, so equal names share
 * one object.
 */
#include "sim/armed/ballistics/recoil_bank.hpp"

#include "core/containers/ref_array.hpp"
#include "core/strings/rstring.hpp"

namespace {

// names[i] belongs to functions[i], so both arrays grow and clear together.
struct RecoilBank {
  AutoArray<RStringCT> names;
  RefArray<RecoilFunction> functions;
};

RecoilBank& Bank() {
  static RecoilBank bank;
  return bank;
}

}  // namespace

RecoilFunction* GetRecoilFunction(const char* name) {
  if (!name || !*name) return nullptr;
  RecoilBank& bank = Bank();
  for (int i = 0; i < bank.names.Size(); i++) {
    if (CompareNoCase(bank.names[i].CStr(), name) == 0) return bank.functions[i].GetRef();
  }
  Ref<RecoilFunction> function(new RecoilFunction(name));
  bank.names.Add(RStringCT(name));
  bank.functions.Add(function);
  return function.GetRef();
}

void ClearRecoilFunctions() {
  Bank().names.Clear();
  Bank().functions.Clear();
}
