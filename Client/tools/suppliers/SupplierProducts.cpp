/*
 * Resolves products to the link objects of one supplier by comparing product pointers along its
 * link list; a null supplier or product gives no link.
 */
#include "Client/tools/suppliers/SupplierProducts.h"

#include "Client/model/BusinessClasses.h"

#include <algorithm>

TSupplierProduct* FindProductLink(TSupplier* supplier, const osys::Object* product) {
    if (!supplier || !product)
        return nullptr;
    for (TSupplierProduct* link : supplier->GetProductSupplierProduct())
        if (link && !link->isDeleted() && link->GetProduct() == product)
            return link;
    return nullptr;
}

std::vector<TSupplierProduct*> FindProductLinks(TSupplier* supplier,
                                                const std::vector<osys::Object*>& products) {
    std::vector<TSupplierProduct*> links;
    // The products {A, B, A} yield the link of A and the link of B, once each.
    for (const osys::Object* product : products)
        if (TSupplierProduct* link = FindProductLink(supplier, product))
            if (std::find(links.begin(), links.end(), link) == links.end())
                links.push_back(link);
    return links;
}
