#pragma once

// AI: the base of every object of the AI command structure (side centre, group, subgroup, a
// unit's brain): a counted object with its network id and whether this machine owns it.
// SideInfo: how an object stands toward a side (friend, enemy, neutral).
//
// Main thread only.

#include "core/containers/llink.hpp"
#include "core/io/lserror.hpp"
#include "entity/object.hpp"

class ParamArchive;

class AI : public RemoveLLinks {
public:
  AI() = default;
  ~AI() override = default;

  virtual void SetNetworkId(const NetworkId& id) { networkId_ = id; }
  virtual NetworkId GetNetworkId() const { return networkId_; }
  virtual bool IsLocal() const { return local_; }
  virtual void SetLocal(bool local) { local_ = local; }
  // The network id in a save: the class "NetworkId" with "creator" and "id", written for a
  // non-null id. Loading (first pass) takes that class, or the two plain keys "networkCreator"
  // and "networkId" of older saves; with neither the id stays as it is.
  LSError SerializeNetworkId(ParamArchive& ar);

private:
  NetworkId networkId_;
  bool local_ = true;
};

class SideInfo {
public:
  virtual ~SideInfo() = default;
  virtual bool IsFriendly(int side) const = 0;
  virtual bool IsEnemy(int side) const = 0;
  virtual bool IsNeutral(int side) const = 0;
};
