var desc='<p>22.5W双向快充，可上飞机。</p><p><img src="{{base}}/img/0108_desc1.jpg" align="absmiddle"></p><p><img src="{{base}}/img/0108_desc2.jpg" align="absmiddle"></p>';
