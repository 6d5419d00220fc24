<?xml version="1.0" encoding="UTF-8"?>
<!-- The object information page: one table, a row per element of the report that exists. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns="http://www.w3.org/1999/xhtml" exclude-result-prefixes="xsl">
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="yes"
              doctype-public="-//W3C//DTD XHTML 1.0 Transitional//EN"
              doctype-system="http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd"/>

  <xsl:template match="/ObjectInfo">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>
          <xsl:text>Сведения об объекте</xsl:text>
          <xsl:if test="string(Name[last()]) != ''">
            <xsl:value-of select="concat(' &quot;', Name[last()], '&quot;')"/>
          </xsl:if>
        </title>
        <style type="text/css">
          .ReportTable { width: 90%; border-collapse: collapse; border: 1px solid #808080; }
          .TopHeader { font-family: Arial, sans-serif; font-size: 12pt; font-weight: bold; text-align: center; background: #D4D0C8; padding: 4px; }
          .LeftHeader { font-family: Arial, sans-serif; font-size: 10pt; font-weight: bold; vertical-align: top; width: 20%; background: #ECE9D8; border: 1px solid #C0C0C0; padding: 3px; }
          .Cell { font-family: Arial, sans-serif; font-size: 10pt; color: #000000; background: #FFFFFF; vertical-align: top; border: 1px solid #C0C0C0; padding: 3px; }
          .InternalTable { width: 100%; border-collapse: collapse; }
          .InternalTable td { font-size: 10pt; border: 1px solid #E0E0E0; padding: 2px; }
          .InternalTable th { font-size: 10pt; background: #ECE9D8; border: 1px solid #E0E0E0; padding: 2px; }
          .HeaderCell { font-weight: bold; background: #ECE9D8; }
          .SortamentExTable { border-collapse: collapse; }
          .Top { border-bottom: 1px solid #000000; text-align: center; }
          .Bottom { text-align: center; }
        </style>
      </head>
      <body>
        <table class="ReportTable" align="center">
          <xsl:apply-templates select="DisplayHeader"/>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Класс</xsl:with-param>
            <xsl:with-param name="value" select="DisplayClassName"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Входит в группу</xsl:with-param>
            <xsl:with-param name="value" select="ObjectPath"/>
          </xsl:call-template>
          <xsl:call-template name="designation"/>
          <xsl:choose>
            <xsl:when test="ClassName = 'GOST'">
              <xsl:call-template name="row">
                <xsl:with-param name="caption">Наименование</xsl:with-param>
                <xsl:with-param name="value" select="Title"/>
              </xsl:call-template>
            </xsl:when>
            <xsl:when test="ClassName = 'SortamentEx'"/>
            <xsl:otherwise>
              <xsl:call-template name="row">
                <xsl:with-param name="caption">Наименование</xsl:with-param>
                <xsl:with-param name="value" select="Name[last()]"/>
              </xsl:call-template>
            </xsl:otherwise>
          </xsl:choose>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Значение</xsl:with-param>
            <xsl:with-param name="value" select="Value"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Контекст</xsl:with-param>
            <xsl:with-param name="value" select="Context"/>
          </xsl:call-template>
          <xsl:if test="ClassName != 'Material'">
            <xsl:call-template name="row">
              <xsl:with-param name="caption">Код</xsl:with-param>
              <xsl:with-param name="value" select="Code"/>
            </xsl:call-template>
          </xsl:if>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Документ</xsl:with-param>
            <xsl:with-param name="value" select="GostName"/>
          </xsl:call-template>
          <xsl:for-each select="Status">
            <tr>
              <td class="LeftHeader">Статус</td>
              <td class="Cell">
                <xsl:choose>
                  <xsl:when test=". = '0'">Разрешен к применению</xsl:when>
                  <xsl:when test=". = '1'">Ограниченно разрешен</xsl:when>
                  <xsl:when test=". = '2'">Запрещен к применению</xsl:when>
                </xsl:choose>
              </td>
            </tr>
          </xsl:for-each>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Тип</xsl:with-param>
            <xsl:with-param name="value" select="PropDefType"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Документ на ТУ</xsl:with-param>
            <xsl:with-param name="value" select="GostTU"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Материал</xsl:with-param>
            <xsl:with-param name="value" select="Material"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Сортамент</xsl:with-param>
            <xsl:with-param name="value" select="Sortament"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Форма</xsl:with-param>
            <xsl:with-param name="value" select="Shape"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Обработка</xsl:with-param>
            <xsl:with-param name="value" select="Processing"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Типоразмер</xsl:with-param>
            <xsl:with-param name="value" select="TypedSize"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Описание</xsl:with-param>
            <xsl:with-param name="value" select="Description"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Заменители</xsl:with-param>
            <xsl:with-param name="list" select="Substitutes"/>
          </xsl:call-template>
          <xsl:if test="ClassName = 'Material'">
            <xsl:call-template name="row">
              <xsl:with-param name="caption">Код</xsl:with-param>
              <xsl:with-param name="value" select="Code"/>
            </xsl:call-template>
          </xsl:if>
          <xsl:for-each select="Ability">
            <tr>
              <td class="LeftHeader">Применямость</td>
              <td class="Cell">
                <xsl:choose>
                  <xsl:when test=". = '1'">Да</xsl:when>
                  <xsl:otherwise>Нет</xsl:otherwise>
                </xsl:choose>
              </td>
            </tr>
          </xsl:for-each>
          <xsl:for-each select="TypedSizes">
            <tr>
              <td class="LeftHeader">Типоразмеры</td>
              <td class="Cell">
                <table class="InternalTable">
                  <xsl:call-template name="columns">
                    <xsl:with-param name="count" select="number(../TypedSizesColCount)"/>
                  </xsl:call-template>
                  <xsl:apply-templates select="*" mode="copy"/>
                </table>
              </td>
            </tr>
          </xsl:for-each>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Изготавливается из...</xsl:with-param>
            <xsl:with-param name="list" select="ManufactureVodudorud"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Местоположение</xsl:with-param>
            <xsl:with-param name="value" select="URL"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Документ на ...</xsl:with-param>
            <xsl:with-param name="value" select="GOSTOn"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Материалы</xsl:with-param>
            <xsl:with-param name="list" select="GostVodudorud"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Сортаменты</xsl:with-param>
            <xsl:with-param name="list" select="GostSortaments"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Экземпляры сортамента</xsl:with-param>
            <xsl:with-param name="list" select="GostSortamentExs"/>
          </xsl:call-template>
          <xsl:call-template name="row">
            <xsl:with-param name="caption">Измеряемая сущность</xsl:with-param>
            <xsl:with-param name="value" select="MNature"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Значения свойств</xsl:with-param>
            <xsl:with-param name="list" select="PropDefEnum"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Коды и значения свойств</xsl:with-param>
            <xsl:with-param name="list" select="PropDefEnumSet"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Свойства</xsl:with-param>
            <xsl:with-param name="list" select="Attributes"/>
            <xsl:with-param name="widths" select="'2%;24.5%;24.5%;12.5%;36.5%;'"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Компоненты</xsl:with-param>
            <xsl:with-param name="list" select="Composites"/>
            <xsl:with-param name="widths" select="'40%;15%;15%;15%;15%;'"/>
          </xsl:call-template>
          <xsl:call-template name="table">
            <xsl:with-param name="caption">Объекты категории</xsl:with-param>
            <xsl:with-param name="list" select="CategorizedObjects"/>
            <xsl:with-param name="widths" select="'40%;60%;'"/>
          </xsl:call-template>
        </table>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="DisplayHeader">
    <tr>
      <td class="TopHeader" colspan="2"><xsl:value-of select="."/></td>
    </tr>
  </xsl:template>

  <!-- A caption and a text value, when the element exists. -->
  <xsl:template name="row">
    <xsl:param name="caption"/>
    <xsl:param name="value"/>
    <xsl:if test="$value">
      <tr>
        <td class="LeftHeader"><xsl:value-of select="$caption"/></td>
        <td class="Cell"><xsl:value-of select="$value[1]"/></td>
      </tr>
    </xsl:if>
  </xsl:template>

  <!-- A caption and a list copied into an inner table, with column widths "w1;w2;...;". -->
  <xsl:template name="table">
    <xsl:param name="caption"/>
    <xsl:param name="list"/>
    <xsl:param name="widths" select="''"/>
    <xsl:if test="$list">
      <tr>
        <td class="LeftHeader"><xsl:value-of select="$caption"/></td>
        <td class="Cell">
          <table class="InternalTable">
            <xsl:call-template name="widths">
              <xsl:with-param name="rest" select="$widths"/>
            </xsl:call-template>
            <xsl:apply-templates select="$list[1]/*" mode="copy"/>
          </table>
        </td>
      </tr>
    </xsl:if>
  </xsl:template>

  <xsl:template name="widths">
    <xsl:param name="rest"/>
    <xsl:if test="contains($rest, ';')">
      <col width="{substring-before($rest, ';')}"/>
      <xsl:call-template name="widths">
        <xsl:with-param name="rest" select="substring-after($rest, ';')"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- count columns of equal width; none for 0. -->
  <xsl:template name="columns">
    <xsl:param name="count"/>
    <xsl:param name="left" select="$count"/>
    <xsl:if test="$count &gt; 0 and $left &gt; 0">
      <col width="{concat(format-number(100 div $count, '0.##'), '%')}"/>
      <xsl:call-template name="columns">
        <xsl:with-param name="count" select="$count"/>
        <xsl:with-param name="left" select="$left - 1"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- The report's designation: the picture, the document's designation or the areas' table. -->
  <xsl:template name="designation">
    <xsl:choose>
      <xsl:when test="NameBitMap">
        <tr>
          <td class="LeftHeader">Обозначение</td>
          <td class="Cell"><img src="{NameBitMap}" alt="{Title}"/></td>
        </tr>
      </xsl:when>
      <xsl:when test="ClassName = 'GOST' and Name">
        <xsl:call-template name="row">
          <xsl:with-param name="caption">Обозначение</xsl:with-param>
          <xsl:with-param name="value" select="Name"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="Designation">
        <tr>
          <td class="LeftHeader">Обозначение</td>
          <td class="Cell">
            <table class="SortamentExTable">
              <xsl:variable name="d" select="Designation"/>
              <xsl:choose>
                <xsl:when test="string($d/TopStr) != '' and string($d/BottomStr) != ''">
                  <tr>
                    <td rowspan="2"><xsl:value-of select="$d/LeftStr"/></td>
                    <td class="Top"><xsl:value-of select="$d/TopStr"/></td>
                    <xsl:if test="string($d/RightStr) != ''">
                      <td rowspan="2"><xsl:value-of select="$d/RightStr"/></td>
                    </xsl:if>
                  </tr>
                  <tr>
                    <td class="Bottom"><xsl:value-of select="$d/BottomStr"/></td>
                  </tr>
                </xsl:when>
                <xsl:otherwise>
                  <tr>
                    <td><xsl:value-of select="$d/LeftStr"/></td>
                    <xsl:if test="string($d/RightStr) != ''">
                      <td><xsl:value-of select="$d/RightStr"/></td>
                    </xsl:if>
                  </tr>
                </xsl:otherwise>
              </xsl:choose>
            </table>
          </td>
        </tr>
      </xsl:when>
    </xsl:choose>
  </xsl:template>

  <!-- The report's tables as they stand, as elements of the page. -->
  <xsl:template match="*" mode="copy">
    <xsl:element name="{translate(local-name(), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')}">
      <xsl:for-each select="@*">
        <xsl:attribute name="{translate(local-name(), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')}">
          <xsl:value-of select="."/>
        </xsl:attribute>
      </xsl:for-each>
      <xsl:apply-templates mode="copy"/>
    </xsl:element>
  </xsl:template>
</xsl:stylesheet>
