# Units compiled alone, outside their target's unity batches (cmake/VdProject.cmake, vd_unity_apart).
# Either the unit defines a file-local name (in the comment) that another unit of the same target
# defines too, or it is a test whose fixture lives in an anonymous namespace while its tests do not:
# gcc warns of that (-Wsubobject-linkage) in every file but the one it compiles, so inside a batch.
# Remove a line when its reason is gone.

vd_unity_apart(nuvrelclient
    nuvrelclient/core/Content.cpp # serverOf
    nuvrelclient/core/FilteredTable.cpp # char1
    nuvrelclient/core/InstanceHolder.cpp # anyValue
    nuvrelclient/ui/FXCConfigFrame.cpp # tr_
    nuvrelclient/ui/FXCManager.cpp # TJoiningTypeInfo
    nuvrelclient/ui/Finder.cpp # char1
    nuvrelclient/ui/MainFormCommands.cpp # tr_
    nuvrelclient/ui/MainFormLists.cpp # SettingsKey
)
vd_unity_apart(osys_core
    platform/objectsystem/core/Links.cpp # memberName
    platform/objectsystem/core/UndoLog.cpp # contains
)
vd_unity_apart(osys_model
    platform/objectsystem/model/ModelLoader.cpp # field of a type in an anonymous namespace
)
vd_unity_apart(osys_ocl
    platform/objectsystem/ocl/Evaluator.cpp # field of a type in an anonymous namespace
    platform/objectsystem/ocl/Parser.cpp # isBlank
)
vd_unity_apart(platform_automation
    platform/automation/BusServer.cpp # field of a type in an anonymous namespace
)
vd_unity_apart(platform_system
    platform/system/Registry.cpp # field of a type in an anonymous namespace
)
vd_unity_apart(test_client_app_lifetime
    tests/Client/app/NamesFollowTheEnumerationTest.cpp # fixture NamesFollowTheEnumerationTest (anonymous namespace)
)
vd_unity_apart(test_client_app_window_details
    tests/Client/app/WindowDetailsTest.cpp # fixture WindowDetailsTest (anonymous namespace)
)
vd_unity_apart(test_client_automation
    tests/Client/automation/ComRequestEvaluatorTest.cpp # Q
    tests/Client/automation/ComRequestToolsTest.cpp # Q
    tests/Client/automation/UTrelmoTest.cpp # Q
)
vd_unity_apart(test_client_automation_report
    tests/Client/automation/report/ObjectInfoTest.cpp # str
)
vd_unity_apart(test_client_automation_requests
    tests/Client/automation/requests/CodificationTest.cpp # kSteel20
    tests/Client/automation/requests/DialogDeleteTest.cpp # kSteel20
    tests/Client/automation/requests/ObjectKeysTest.cpp # kMetals
    tests/Client/automation/requests/ObjectNewTest.cpp # kMetals
    tests/Client/automation/requests/PropertiesTest.cpp # kSteel20
)
vd_unity_apart(test_client_base
    tests/Client/base/SecretStoreTest.cpp # unixMode
)
vd_unity_apart(test_client_core_upgrade_db
    tests/Client/core/upgrade/FourZeroPatchesTest.cpp # Expect
)
vd_unity_apart(test_client_model
    tests/Client/model/BusinessClassesModelTest.cpp # str
    tests/Client/model/BusinessObjectsTest.cpp # str
    tests/Client/model/CatalogueSchemaTest.cpp # str
    tests/Client/model/CodificationTest.cpp # str
    tests/Client/model/DatabaseMappingTest.cpp # str
    tests/Client/model/DerivationBindingTest.cpp # str
    tests/Client/model/SortamentsTest.cpp # str
    tests/Client/model/ToolsCategoriesFavoritesTest.cpp # str
)
vd_unity_apart(test_client_propvalues
    tests/Client/catalogue/propvalues/PropValueEditorsTest.cpp # Retype
)
vd_unity_apart(test_client_reference_designation
    tests/Client/reference/designation/DesignationPicturesTest.cpp # fixture ValueCells (anonymous namespace)
)
vd_unity_apart(test_client_reference_typosizes_pane
    tests/Client/reference/typosizes/pane/TypoSizesPaneWindowTest.cpp # Texts
)
vd_unity_apart(test_client_ui
    tests/Client/ui/WizardTest.cpp # btNext
)
vd_unity_apart(test_nuvrelclient_core
    tests/nuvrelclient/core/FilteredTableTest.cpp # c1
    tests/nuvrelclient/core/ParamTablesTest.cpp # sizes
)
vd_unity_apart(test_nuvrelclient_ui
    tests/nuvrelclient/ui/MainFormTest.cpp # fixture MainFormNavigationTest (anonymous namespace)
    tests/nuvrelclient/ui/SizeTablesTest.cpp # c1
)
vd_unity_apart(test_osys_ocl
    tests/platform/objectsystem/ocl/DerivationTest.cpp # Error
)
vd_unity_apart(vd_testsupport_catalogue
    testsupport/catalogue/LargeCatalogue.cpp # Table
)
vd_unity_apart(vodudorud_appcore
    Client/core/space/ObjectSpaceImpl.cpp # ErrorText
    Client/core/upgrade/qorPatches40.cpp # kInt
)
vd_unity_apart(vodudorud_windows
    Client/automation/ComRequestCodification.cpp # kMaxDepth
    Client/automation/ComRequestMeasurements.cpp # kMaxDepth
    Client/automation/ComRequestProperties.cpp # ClassOf
    Client/automation/ComRequestXMLObjectCreator.cpp # kDuplicate
    Client/catalogue/propdefs/PropDefProperties.cpp # kSection
    Client/catalogue/related/UframeSummary.cpp # kParameterExpression
    Client/reference/contexts/ContextObjects.cpp # kObjectRole
    Client/reference/contexts/ContextWindows.cpp # kDuplicate
    Client/reference/instances/SortamentExPane.cpp # Trace
    Client/reference/instances/SortamentPickers.cpp # kCategoriesRow
    Client/reference/materials/MaterialWizard.cpp # Permitted
    Client/reference/members/SortamentMembers.cpp # kDuplicate
    Client/reference/propdefs/PropDefWizard.cpp # kCodeLength
    Client/reference/suppliers/SupplierWindows.cpp # kDuplicate
    Client/reference/typosizes/TypoSizeLines.cpp # StatusDelegate
    Client/tools/categories/AdminCategoryAssign.cpp # kResource
    Client/tools/coatings/CoatingFilters.cpp # kHelpContext
    Client/tools/coatings/CoatingMain.cpp # kHelpContext
    Client/tools/coatings/SetCoating.cpp # kHelpContext
    Client/tools/codifier/Codification2.cpp # Holder
    Client/tools/codifier/CodificationObjectAll.cpp # Text
    Client/tools/codifier/CodificationObjectForm.cpp # Text
    Client/tools/codifier/CodificationObjectFormBase.cpp # Text
    Client/tools/codifier/CodificationSetup.cpp # Text
    Client/tools/codifier/CodificationTSVFrame.cpp # Text
    Client/tools/composites/Composites.cpp # kHelpContext
    Client/tools/pairs/CoupleFilters.cpp # kHelpContext
    Client/tools/pairs/CoupleMain.cpp # kHelpContext
    Client/tools/pairs/MainGlue.cpp # Window
    Client/tools/pairs/PairSearch.cpp # kValuesExpression
    Client/tools/suppliers/Suppliers.cpp # kHelpContext
)
