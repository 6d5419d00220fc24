# Units compiled alone, outside their target's unity batches (cmake/VdProject.cmake, vd_unity_apart).
# Either the unit is a test whose fixture lives in an anonymous namespace while its tests do not, or
# a type of the unit holds one from an anonymous namespace: gcc warns of that (-Wsubobject-linkage) in
# every file but the one it compiles, so inside a batch. Or the unit defines a file-local name (in the
# comment) that every other unit of its small target defines too, so no batch could hold two of them;
# units that share a name with a few others of their target are listed in cmake/UnityClashes.cmake
# instead and still compile in batches. Remove a line when its reason is gone.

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
vd_unity_apart(test_client_core_upgrade_db
    tests/Client/core/upgrade/FourZeroPatchesTest.cpp # Expect
)
vd_unity_apart(test_client_model
    tests/Client/model/ToolsCategoriesFavoritesTest.cpp # fixture ToolsCategoriesFavorites (anonymous namespace)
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
vd_unity_apart(test_nuvrelclient_ui
    tests/nuvrelclient/ui/MainFormTest.cpp # fixture MainFormNavigationTest (anonymous namespace)
)
vd_unity_apart(test_osys_ocl
    tests/platform/objectsystem/ocl/DerivationTest.cpp # Error
)
vd_unity_apart(vd_testsupport_catalogue
    testsupport/catalogue/LargeCatalogue.cpp # Table
)
