#pragma once

#include <vector>

class TSupplier;
class TSupplierProduct;
namespace osys {
class Object;
}

// The products of a supplier and their link objects (which carry the product's comment). A link is
// found by the identity of its product, never by a position: the supplier's product list and its link
// list need not hold their elements in the same order.

// The link of the supplier whose product is the object; none when the object is no product of it.
TSupplierProduct* FindProductLink(TSupplier* supplier, const osys::Object* product);
// The links of those objects that are products of the supplier, each object's own link, in the
// objects' order; the others are passed over.
std::vector<TSupplierProduct*> FindProductLinks(TSupplier* supplier,
                                                const std::vector<osys::Object*>& products);
