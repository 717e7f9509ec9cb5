var desc='<p>少油烟 易清洗 燃气电磁炉通用</p><p><img src="{{base}}/img/0114_desc1.jpg" align="absmiddle"></p><p><img src="{{base}}/img/0114_desc2.jpg" align="absmiddle"></p>';
