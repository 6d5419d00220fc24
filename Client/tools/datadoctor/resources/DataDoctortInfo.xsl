<?xml version="1.0" encoding="UTF-8"?>
<!-- The data doctor's findings page: one table, a section per findings element that is present, in a
     fixed order; each element's rows are copied into an inner table. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns="http://www.w3.org/1999/xhtml" exclude-result-prefixes="xsl">
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="yes"
              doctype-public="-//W3C//DTD XHTML 1.0 Transitional//EN"
              doctype-system="http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd"/>

  <xsl:template match="/DataDoctorInfo">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>Отчет о целостности данных</title>
        <style type="text/css">
          .ReportTable { width: 95%; border-collapse: collapse; border: 1px solid #808080; }
          .TopHeader { font-family: Arial, sans-serif; font-size: 20pt; font-weight: bold; text-align: center; background: #EBEBEB; padding: 4px; }
          .Header { font-family: Arial, sans-serif; font-size: 12pt; font-weight: bold; background: #FEFEFE; border-right: 1px solid #808080; border-bottom: 1px solid #808080; padding: 3px; }
          .Cell { font-family: Arial, sans-serif; font-size: 10pt; width: 100%; vertical-align: top; padding: 3px; }
          .InternalTable { width: 100%; border-collapse: collapse; }
          .InternalTable td { font-size: 10pt; border: 1px solid #C0C0C0; padding: 2px; }
          .InternalTable th { font-size: 10pt; font-weight: bold; background: #EBEBEB; border: 1px solid #C0C0C0; padding: 2px; }
        </style>
      </head>
      <body>
        <table class="ReportTable" align="center" title="Отчет о целостности данных">
          <tr><td class="TopHeader">Отчет о целостности данных</td></tr>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TSortamentWithoutDocument"/>
            <xsl:with-param name="header">Сортаменты без указания документа</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TIncorrectNumberPropValueSimple"/>
            <xsl:with-param name="header">Объекты с некорректными значениями свойств</xsl:with-param>
            <xsl:with-param name="w1">50%</xsl:with-param>
            <xsl:with-param name="w2">30%</xsl:with-param>
            <xsl:with-param name="w3">10%</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TSortamentMaterialWithoutDocument"/>
            <xsl:with-param name="header">Сортаменты с материалами без указания документа на ТУ</xsl:with-param>
            <xsl:with-param name="w1">50%</xsl:with-param>
            <xsl:with-param name="w2">50%</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TSortamentWithEmptyTypoSizeValue"/>
            <xsl:with-param name="header">Сортаменты, содержащие типоразмеры с пустым обозначением</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TSortamentWithoutVodudorud"/>
            <xsl:with-param name="header">Сортаменты, для которых не указан список материалов</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TPropDefWhithoutEnumItem"/>
            <xsl:with-param name="header">Свойства перечислимого или множественного типа без значений</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TTypoSizeValuesWithEmptyPropValues"/>
            <xsl:with-param name="header">Типоразмеры с нулевыми значениями</xsl:with-param>
            <xsl:with-param name="w1">80%</xsl:with-param>
            <xsl:with-param name="w2">20%</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TSortamentExDuplicates"/>
            <xsl:with-param name="header">Дубликаты экземпляров сортаментов</xsl:with-param>
            <xsl:with-param name="w1">30%</xsl:with-param>
            <xsl:with-param name="w2">30%</xsl:with-param>
            <xsl:with-param name="w3">10%</xsl:with-param>
            <xsl:with-param name="w4">30%</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TTypoSizeValueDuplicates"/>
            <xsl:with-param name="header">Дубликаты типоразмеров</xsl:with-param>
            <xsl:with-param name="w1">60%</xsl:with-param>
            <xsl:with-param name="w2">30%</xsl:with-param>
            <xsl:with-param name="w3">10%</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TMeasurementSyncPropDef"/>
            <xsl:with-param name="header">Определения свойств, ссылающиеся на несуществующие измеряемые сущности</xsl:with-param>
            <xsl:with-param name="w1">50%</xsl:with-param>
            <xsl:with-param name="w2">50%</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TMeasurementSyncFieldDef"/>
            <xsl:with-param name="header">Шаблоны обозначений, имеющие ссылки на несуществующие ед.измерения</xsl:with-param>
            <xsl:with-param name="w1">50%</xsl:with-param>
            <xsl:with-param name="w2">50%</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TMeasurementSyncComposites"/>
            <xsl:with-param name="header">Композиционные материалы, имеющие ссылки на несуществующие ед.измерения</xsl:with-param>
            <xsl:with-param name="w1">50%</xsl:with-param>
            <xsl:with-param name="w2">50%</xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="section">
            <xsl:with-param name="element" select="TSortamentExUnformedDesignation"/>
            <xsl:with-param name="header">Экземпляры сортаментов, обозначение которых не сформировано (наименование оставлено)</xsl:with-param>
            <xsl:with-param name="w1">70%</xsl:with-param>
            <xsl:with-param name="w2">30%</xsl:with-param>
          </xsl:call-template>
        </table>
      </body>
    </html>
  </xsl:template>

  <!-- A section: its header row, then a row whose cell holds the element's rows in an inner table. -->
  <xsl:template name="section">
    <xsl:param name="element"/>
    <xsl:param name="header"/>
    <xsl:param name="w1"/>
    <xsl:param name="w2"/>
    <xsl:param name="w3"/>
    <xsl:param name="w4"/>
    <xsl:if test="$element">
      <tr><td class="Header"><xsl:value-of select="$header"/></td></tr>
      <tr>
        <td class="Cell">
          <table class="InternalTable">
            <xsl:if test="$w1 != ''">
              <colgroup>
                <col width="{$w1}"/>
                <xsl:if test="$w2 != ''"><col width="{$w2}"/></xsl:if>
                <xsl:if test="$w3 != ''"><col width="{$w3}"/></xsl:if>
                <xsl:if test="$w4 != ''"><col width="{$w4}"/></xsl:if>
              </colgroup>
            </xsl:if>
            <xsl:apply-templates select="$element[1]/*" mode="copy"/>
          </table>
        </td>
      </tr>
    </xsl:if>
  </xsl:template>

  <!-- The rows as written (thead, tr, th, td), in the page's namespace; texts stay texts. -->
  <xsl:template match="thead|tr|th|td" mode="copy">
    <xsl:element name="{local-name()}">
      <xsl:apply-templates mode="copy"/>
    </xsl:element>
  </xsl:template>
  <xsl:template match="*" mode="copy"/>
  <xsl:template match="text()" mode="copy">
    <xsl:value-of select="."/>
  </xsl:template>
</xsl:stylesheet>
